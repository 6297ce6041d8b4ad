# Content made at build time by the host tools (tools/, built natively by
# scripts/build.sh before this project). Programs and tests take the files
# from the folders named here.

# Bitmap fonts: the fnt0 fonts built into the renderer (NEWFONT.FNT,
# RUSFONT.FNT), the loose fonts read from the working folder (NewFont.fnt,
# SmallFont.fnt), and a text-format font with its atlas (TestFont.fnt/.tga).
set(TORVELLA_FONTS_DIR "${CMAKE_BINARY_DIR}/content/fonts")
set(TORVELLA_FONT_SOURCE "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
set(TORVELLA_FONT_FILES
  "${TORVELLA_FONTS_DIR}/NEWFONT.FNT" "${TORVELLA_FONTS_DIR}/RUSFONT.FNT"
  "${TORVELLA_FONTS_DIR}/NewFont.fnt" "${TORVELLA_FONTS_DIR}/SmallFont.fnt"
  "${TORVELLA_FONTS_DIR}/TestFont.fnt" "${TORVELLA_FONTS_DIR}/TestFont.tga")
add_custom_command(OUTPUT ${TORVELLA_FONT_FILES}
  COMMAND "${TORVELLA_HOST_TOOLS}/FontGen" --font "${TORVELLA_FONT_SOURCE}" "${TORVELLA_FONTS_DIR}"
  DEPENDS "${TORVELLA_HOST_TOOLS}/FontGen" "${TORVELLA_FONT_SOURCE}"
  COMMENT "Rasterising the bitmap fonts"
  VERBATIM)
add_custom_target(TorvellaFonts ALL DEPENDS ${TORVELLA_FONT_FILES})

# The language table: hand-written UTF-8 XML, built into both programs as an
# RT_RCDATA resource (the renderer's id 111, the settings program's 11).
set(TORVELLA_LANGUAGE_TABLE "${CMAKE_SOURCE_DIR}/Torvella 3D/Resources/Languages.xml")

# The hearth's content: its images, the four scene packs that carry them
# (TORVELLA_MAIN.SSS, TORVELLA_PARTS01.SSS to TORVELLA_PARTS03.SSS), a contact
# sheet of each image set and a picture of each hearth style assembled, all
# from one run of the generator (about 50 s of processor time).
set(TORVELLA_CONTENT_DIR "${CMAKE_BINARY_DIR}/content")
set(TORVELLA_PACKS_DIR "${TORVELLA_CONTENT_DIR}/packs")
set(TORVELLA_PACK_FILES
  "${TORVELLA_PACKS_DIR}/TORVELLA_MAIN.SSS" "${TORVELLA_PACKS_DIR}/TORVELLA_PARTS01.SSS"
  "${TORVELLA_PACKS_DIR}/TORVELLA_PARTS02.SSS" "${TORVELLA_PACKS_DIR}/TORVELLA_PARTS03.SSS")
add_custom_command(OUTPUT ${TORVELLA_PACK_FILES}
  COMMAND "${TORVELLA_HOST_TOOLS}/FireContent" "${TORVELLA_CONTENT_DIR}"
  DEPENDS "${TORVELLA_HOST_TOOLS}/FireContent"
  COMMENT "Generating the hearth's images and scene packs"
  VERBATIM)
add_custom_target(TorvellaScenePacks ALL DEPENDS ${TORVELLA_PACK_FILES})

# The renderer's effect library: hand-written effect description files, the
# Lua libraries of their meta effects, the overlay pixel shader and the water
# effect, named by one resource script that the renderer and the tests link.
set(TORVELLA_EFFECTS_RC "${CMAKE_SOURCE_DIR}/Torvella 3D/Resources/Effects.rc")
file(GLOB TORVELLA_EFFECT_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/Torvella 3D/Resources/Effects/*")

# The hearth's sounds (resource 200 fire_loop01.ogg, 204 to 212
# crackles-N_01.ogg), a spectrogram of each, and the music fixtures of the
# sound tests (WAV, Ogg, MP3), all from one run of the generator.
set(TORVELLA_SOUNDS_DIR "${TORVELLA_CONTENT_DIR}/sounds")
set(TORVELLA_TEST_TRACKS_DIR "${TORVELLA_CONTENT_DIR}/testtracks")
set(TORVELLA_SOUND_FILES "${TORVELLA_SOUNDS_DIR}/fire_loop01.ogg")
foreach(i RANGE 1 9)
  list(APPEND TORVELLA_SOUND_FILES "${TORVELLA_SOUNDS_DIR}/crackles-${i}_01.ogg")
endforeach()
set(TORVELLA_TEST_TRACK_FILES
  "${TORVELLA_TEST_TRACKS_DIR}/steps.wav" "${TORVELLA_TEST_TRACKS_DIR}/steps.ogg"
  "${TORVELLA_TEST_TRACKS_DIR}/steps.mp3" "${TORVELLA_TEST_TRACKS_DIR}/stream.ogg"
  "${TORVELLA_TEST_TRACKS_DIR}/tone.ogg")
add_custom_command(OUTPUT ${TORVELLA_SOUND_FILES} ${TORVELLA_TEST_TRACK_FILES}
  COMMAND "${TORVELLA_HOST_TOOLS}/SoundContent" "${TORVELLA_CONTENT_DIR}"
  DEPENDS "${TORVELLA_HOST_TOOLS}/SoundContent"
  COMMENT "Synthesising the hearth's sounds"
  VERBATIM)
add_custom_target(TorvellaSounds ALL DEPENDS ${TORVELLA_SOUND_FILES} ${TORVELLA_TEST_TRACK_FILES})

# The particle sprites: the spark "Fireparticle.png" (RGBA) and the smoke puff
# "Smoke.dds" (DXT5), read through the storage chain by the particle systems,
# with a contact sheet (sheets/Particles.png).
set(TORVELLA_PARTICLES_DIR "${TORVELLA_CONTENT_DIR}/particles")
set(TORVELLA_PARTICLE_FILES "${TORVELLA_PARTICLES_DIR}/Fireparticle.png" "${TORVELLA_PARTICLES_DIR}/Smoke.dds")
add_custom_command(OUTPUT ${TORVELLA_PARTICLE_FILES}
  COMMAND "${TORVELLA_HOST_TOOLS}/ParticleContent" "${TORVELLA_CONTENT_DIR}"
  DEPENDS "${TORVELLA_HOST_TOOLS}/ParticleContent"
  COMMENT "Drawing the particle sprites"
  VERBATIM)
add_custom_target(TorvellaParticleSprites ALL DEPENDS ${TORVELLA_PARTICLE_FILES})

# The renderer's brand: its loading-screen logo (logo.jpg, RCDATA 103) and its
# program icon (Torvella.ico, ICON 100), with a contact sheet of both.
set(TORVELLA_BRAND_DIR "${TORVELLA_CONTENT_DIR}/brand")
set(TORVELLA_BRAND_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
set(TORVELLA_BRAND_FILES "${TORVELLA_BRAND_DIR}/logo.jpg" "${TORVELLA_BRAND_DIR}/Torvella.ico"
  "${TORVELLA_BRAND_DIR}/Background.bmp")
add_custom_command(OUTPUT ${TORVELLA_BRAND_FILES}
  COMMAND "${TORVELLA_HOST_TOOLS}/BrandContent" --font "${TORVELLA_BRAND_FONT}" "${TORVELLA_BRAND_DIR}"
  DEPENDS "${TORVELLA_HOST_TOOLS}/BrandContent" "${TORVELLA_BRAND_FONT}"
  COMMENT "Painting the logo and the program icon"
  VERBATIM)
add_custom_target(TorvellaBrand ALL DEPENDS ${TORVELLA_BRAND_FILES})
