/*
 * Reads a whole file into a byte vector, sized by seeking to its end.
 */
#include "Effects/Common/SoundFile.h"

#include "Foundation/File.h"
#include "Foundation/Log.h"

std::vector<u8> ReadSoundFile(const std::string& name)
{
    CFile file;
    if (!file.Open(name.c_str()))
        Error("Cannot open file [%s]", name.c_str());
    const u32 size = file.Seek(0, 2);
    file.Tell();
    // Back to the start, or the read would begin at the end of the file.
    file.Seek(0, 0);
    std::vector<u8> data(size);
    file.Read(data.data(), size);
    return data;
}
