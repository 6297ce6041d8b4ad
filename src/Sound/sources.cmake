# Sources of this folder, by subsystem library: list them as
# ${CMAKE_CURRENT_LIST_DIR}/File.cpp (this file is included from src/).
list(APPEND TORVELLA_Sound_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BassLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DirectShowObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DirectSound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DirectSoundStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MusicPlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MusicTrack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OggSoundRead.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OggStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Playlist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundObject3D.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaveSoundRead.cpp)
