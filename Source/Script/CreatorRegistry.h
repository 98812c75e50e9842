#pragma once
// What the layer and the modifier factories share: type names mapped to
// creators in byte order of the names, the list of available names for the
// not-found message, and the statistics file of used and unused types.
#include "Foundation/Types.h"

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

template <class Creator>
class TCreatorRegistry {
public:
    // statsFile e.g. "LayerFactoryStats.txt", noun e.g. "layers"
                    TCreatorRegistry(const char* statsFile, const char* noun)
                        : statsFile(statsFile), noun(noun) {}

    void            Register(const std::string& type, std::unique_ptr<Creator> creator)
    {
        creators[type] = std::move(creator);      // a second registration replaces the first
    }

    // Counts the use; null when the type is not registered.
    Creator*        Find(const std::string& type)
    {
        auto found = creators.find(type);
        if (found == creators.end())
            return nullptr;
        ++found->second->useCount;
        return found->second.get();
    }

    // One " - <type>\r\n" per registered type, in name order.
    std::string     ListAvailable() const
    {
        std::string list;
        for (const std::string& type : Types())
            list += " - " + type + "\r\n";
        return list;
    }

    std::vector<std::string> Types() const      // in name order; counts no use
    {
        std::vector<std::string> types;
        for (const auto& [type, creator] : creators)
            types.push_back(type);
        return types;
    }

    void            EnableStats() { stats = 1; }

    // Nothing when the statistics are off or the file cannot be made.
    void            WriteStats() const
    {
        if (!stats)
            return;
        std::ofstream out(statsFile, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!out)
            return;
        // Lines end as in the target's text mode.
        out << "Used " << noun << " :\r\n";
        std::vector<std::string> unused;
        for (const auto& [type, creator] : creators) {
            if (creator->useCount)
                out << " - " << type << "\r\n";
            else
                unused.push_back(type);
        }
        if (unused.empty())
            return;
        out << "\r\nUnused " << noun << " :\r\n";
        for (const std::string& type : unused)
            out << " - " << type << "\r\n";
    }

private:
    std::map<std::string, std::unique_ptr<Creator>> creators;   // byte order of the names
    const char*     statsFile;
    const char*     noun;
    u8              stats = 0;
};
