#pragma once
// The show's asset recipes: one line per file, "name kind key=value ...";
// values with spaces are quoted; "#" starts a comment line.
#include "Foundation/Types.h"

#include <map>
#include <set>
#include <string>
#include <vector>

struct Recipe {
    std::string file;
    std::string kind;
    std::map<std::string, std::string> params;
    u32         line = 0;
};

std::vector<Recipe> ParseRecipes(const std::string& text);     // throws with the line number
std::vector<Recipe> ReadRecipes(const std::string& path);

// Makes one file into outFolder; fonts are looked up in fontFolder.
void MakeAsset(const Recipe& recipe, const std::string& outFolder, const std::string& fontFolder);
void MakeAssets(const std::vector<Recipe>& recipes, const std::string& outFolder, const std::string& fontFolder);
