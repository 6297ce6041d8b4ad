# Sources of the Framework library in this folder, by name (this file is
# included from src/).
# Bitmap fonts: the font, cached text and immediate text.
torvella_sources(Framework
  Font.cpp
  CachedText.cpp
  ImmediateFont.cpp)
