#pragma once
// Small text helpers shared by the loaders, the parameters and the scene.
#include "Foundation/Types.h"

#include <string>
#include <vector>

std::string GetExtension(const char* path);   // after the last '.', upper-cased
std::string GetFileName(const char* path);    // after the last '\'
char*       IntToText(i32 value, i32 radix);  // radix 10 or 16; one shared buffer
char*       FloatToText(f32 value);           // "%.2f"; the same shared buffer
void        StripNameSuffix(const std::string& in, std::string& out);
void        SplitList(std::string text, std::vector<std::string>& out);
