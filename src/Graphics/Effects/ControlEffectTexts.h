// The built-in technique texts of the control effects, one per effect class,
// richest stage set-up first and plain fallbacks last.
#pragma once

namespace ControlEffectTexts
{
extern const char* const Diffuse;
extern const char* const DiffuseAlpha;
extern const char* const DiffuseLight;
extern const char* const DiffuseEnvironment;
extern const char* const Environment;
extern const char* const DiffuseEnvironmentAlpha;
extern const char* const DiffuseProjection;
extern const char* const AlphaProjection;
extern const char* const Projection;
extern const char* const DiffuseProjectionEnvironmentAlpha;
extern const char* const DiffuseLightEnvironment;
extern const char* const DiffuseLightProjection;
} // namespace ControlEffectTexts
