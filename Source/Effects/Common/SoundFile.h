#pragma once
// How an effect that makes sound reads its file: whole, through the file
// layer, for the audio library to play from memory. A file the layer does
// not find raises Error "Cannot open file [%s]".
#include "Foundation/Types.h"

#include <string>
#include <vector>

std::vector<u8> ReadSoundFile(const std::string& file);
