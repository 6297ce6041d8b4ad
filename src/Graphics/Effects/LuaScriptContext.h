// What an expansion of Lua blocks tells the script context, beside the
// public context functions.
#pragma once

#include "Engine/LuaState.h"

#include <string>

// Empties the loaded libraries and unknown variables and takes the map.
void BeginLuaExpansion(LuaVariableMap* pVariables);
// Empties the print buffer for the block of that index.
void BeginLuaBlock(int nIndex);
const std::string& GetLuaPrintBuffer();
// Forgets the caller's map.
void EndLuaExpansion();
