/*
 * Points the process-wide file layer at ".", which the base class has already made the temporary
 * directory, and takes that setup down again before the base destructor removes the directory.
 */
#include "Support/ShowDir.h"

#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Platform/Resources/Resources.h"

namespace {
const ResourceTable g_noResources{nullptr, 0};
}

CShowDir::CShowDir()
{
    ResetFileLayerForTest();
    SetResourceTableForTest(&g_noResources);
    GetPakList().Clear();
    AddSearchPath(".");
}

CShowDir::~CShowDir()
{
    GetPakList().Clear();
    SetResourceTableForTest(nullptr);
    ResetFileLayerForTest();
}

std::string ErrorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CUserException& exception) {
        // Copied out first, because the error state is cleared before the text is returned.
        const std::string text = exception.text;
        ClearErrorForTest();
        return text;
    }
    return "";
}
