# Content made at build time by the host tools (tools/, built natively by
# scripts/build.sh before the Windows builds). Both Windows builds need the
# same bytes, so the host project makes them once, into its content/ folder
# (build/host/content/), and includes this file for the rules; the Windows
# projects include it for the names alone, and their targets below only
# stand for what the host build has made. Programs and tests take the files
# from the folders named here.

# torvella_content(TARGET OUTPUT files... COMMAND ... [DEPENDS ...] COMMENT text):
# the rule (add_custom_command's arguments) and the target that makes its
# files in the host project; the target alone in the Windows projects.
function(torvella_content target)
  set(outputs)
  set(in_output OFF)
  foreach(arg IN LISTS ARGN)
    if(arg STREQUAL "OUTPUT")
      set(in_output ON)
    elseif(arg MATCHES "^(COMMAND|DEPENDS|COMMENT)$")
      set(in_output OFF)
    elseif(in_output)
      list(APPEND outputs "${arg}")
    endif()
  endforeach()
  if(CMAKE_CROSSCOMPILING)
    add_custom_target(${target})
  else()
    add_custom_command(${ARGN} VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${outputs})
  endif()
endfunction()

get_filename_component(TORVELLA_TOP "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(CMAKE_CROSSCOMPILING)
  set(TORVELLA_CONTENT_DIR "${TORVELLA_HOST_CONTENT}")
else()
  set(TORVELLA_CONTENT_DIR "${CMAKE_BINARY_DIR}/content")
endif()

# Bitmap fonts: the fnt0 fonts built into the renderer (NEWFONT.FNT,
# RUSFONT.FNT), the loose fonts read from the working folder (NewFont.fnt,
# SmallFont.fnt), and a text-format font with its atlas (TestFont.fnt/.tga).
set(TORVELLA_FONTS_DIR "${TORVELLA_CONTENT_DIR}/fonts")
set(TORVELLA_FONT_SOURCE "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
set(TORVELLA_FONT_FILES
  "${TORVELLA_FONTS_DIR}/NEWFONT.FNT" "${TORVELLA_FONTS_DIR}/RUSFONT.FNT"
  "${TORVELLA_FONTS_DIR}/NewFont.fnt" "${TORVELLA_FONTS_DIR}/SmallFont.fnt"
  "${TORVELLA_FONTS_DIR}/TestFont.fnt" "${TORVELLA_FONTS_DIR}/TestFont.tga")
torvella_content(TorvellaFonts OUTPUT ${TORVELLA_FONT_FILES}
  COMMAND FontGen --font "${TORVELLA_FONT_SOURCE}" "${TORVELLA_FONTS_DIR}"
  DEPENDS FontGen "${TORVELLA_FONT_SOURCE}"
  COMMENT "Rasterising the bitmap fonts")

# The language table: hand-written UTF-8 XML, built into both programs as an
# RT_RCDATA resource (the renderer's id 111, the settings program's 11).
set(TORVELLA_LANGUAGE_TABLE "${TORVELLA_TOP}/Torvella 3D/Resources/Languages.xml")

# The hearth's content: its images, the four scene packs that carry them
# (TORVELLA_MAIN.SSS, TORVELLA_PARTS01.SSS to TORVELLA_PARTS03.SSS), a contact
# sheet of each image set and a picture of each hearth style assembled, all
# from one run of the generator (about 50 s of processor time).
set(TORVELLA_PACKS_DIR "${TORVELLA_CONTENT_DIR}/packs")
set(TORVELLA_PACK_FILES
  "${TORVELLA_PACKS_DIR}/TORVELLA_MAIN.SSS" "${TORVELLA_PACKS_DIR}/TORVELLA_PARTS01.SSS"
  "${TORVELLA_PACKS_DIR}/TORVELLA_PARTS02.SSS" "${TORVELLA_PACKS_DIR}/TORVELLA_PARTS03.SSS")
torvella_content(TorvellaScenePacks OUTPUT ${TORVELLA_PACK_FILES}
  COMMAND FireContent "${TORVELLA_CONTENT_DIR}"
  DEPENDS FireContent
  COMMENT "Generating the hearth's images and scene packs")

# The renderer's effect library: hand-written effect description files, the
# Lua libraries of their meta effects, the overlay pixel shader and the water
# effect, named by one resource script that the renderer and the tests link.
set(TORVELLA_EFFECTS_RC "${TORVELLA_TOP}/Torvella 3D/Resources/Effects.rc")
file(GLOB TORVELLA_EFFECT_FILES CONFIGURE_DEPENDS "${TORVELLA_TOP}/Torvella 3D/Resources/Effects/*")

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
torvella_content(TorvellaSounds OUTPUT ${TORVELLA_SOUND_FILES} ${TORVELLA_TEST_TRACK_FILES}
  COMMAND SoundContent "${TORVELLA_CONTENT_DIR}"
  DEPENDS SoundContent
  COMMENT "Synthesising the hearth's sounds")

# The particle sprites: the spark "Fireparticle.png" (RGBA) and the smoke puff
# "Smoke.dds" (DXT5), read through the storage chain by the particle systems,
# with a contact sheet (sheets/Particles.png).
set(TORVELLA_PARTICLES_DIR "${TORVELLA_CONTENT_DIR}/particles")
set(TORVELLA_PARTICLE_FILES "${TORVELLA_PARTICLES_DIR}/Fireparticle.png" "${TORVELLA_PARTICLES_DIR}/Smoke.dds")
torvella_content(TorvellaParticleSprites OUTPUT ${TORVELLA_PARTICLE_FILES}
  COMMAND ParticleContent "${TORVELLA_CONTENT_DIR}"
  DEPENDS ParticleContent
  COMMENT "Drawing the particle sprites")

# The renderer's brand: its loading-screen logo (logo.jpg, RCDATA 103) and its
# program icon (Torvella.ico, ICON 100), with a contact sheet of both.
set(TORVELLA_BRAND_DIR "${TORVELLA_CONTENT_DIR}/brand")
set(TORVELLA_BRAND_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
set(TORVELLA_BRAND_FILES "${TORVELLA_BRAND_DIR}/logo.jpg" "${TORVELLA_BRAND_DIR}/Torvella.ico"
  "${TORVELLA_BRAND_DIR}/Background.bmp")
torvella_content(TorvellaBrand OUTPUT ${TORVELLA_BRAND_FILES}
  COMMAND BrandContent --font "${TORVELLA_BRAND_FONT}" "${TORVELLA_BRAND_DIR}"
  DEPENDS BrandContent "${TORVELLA_BRAND_FONT}"
  COMMENT "Painting the logo and the program icon")

# The settings program's preview picture and icon, cut from the generator's
# picture of the first hearth style.
set(TORVELLA_SETTINGS_ART_DIR "${TORVELLA_CONTENT_DIR}/settings")
set(TORVELLA_PREVIEW_PICTURE "${TORVELLA_SETTINGS_ART_DIR}/Preview.jpg")
set(TORVELLA_SETTINGS_ICON "${TORVELLA_SETTINGS_ART_DIR}/Settings.ico")
torvella_content(TorvellaSettingsArt OUTPUT "${TORVELLA_PREVIEW_PICTURE}" "${TORVELLA_SETTINGS_ICON}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${TORVELLA_SETTINGS_ART_DIR}"
  COMMAND SettingsArt "${TORVELLA_CONTENT_DIR}/sheets/Scene_01.png" "${TORVELLA_SETTINGS_ART_DIR}"
  DEPENDS SettingsArt ${TORVELLA_PACK_FILES}
  COMMENT "Cutting the settings program's preview and icon")
