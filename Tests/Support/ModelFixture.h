#pragma once
// The show's model files and the pictures they name, made into a test's
// folder by the asset maker from the show's own recipes. A program that uses
// it links asset_maker_lib and defines SHOW_SOURCE_DIR.
#include "AssetMaker/Models.h"
#include "AssetMaker/Recipes.h"

#include <filesystem>
#include <string>

inline const std::vector<Recipe>& ShowRecipes()
{
    static const std::vector<Recipe> recipes = ReadRecipes(SHOW_SOURCE_DIR "/Assets.recipes");
    return recipes;
}

// "cube.keldamdl4", "sample.keldamdl4", "rocks.keldamdl4" or "tunnel.keldamdl4".
inline void MakeShowModel(const std::string& file, const std::filesystem::path& folder)
{
    MakeModelWithPictures(ShowRecipes(), file, folder.string());
}
