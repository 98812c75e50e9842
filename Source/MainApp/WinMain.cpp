#include "Foundation/Log.h"
#include "Foundation/TimeBase.h"

#include <cstdio>

int main(int argc, char** argv)
{
    CTimedObject clockStart;
    OpenLogFile("Logging.txt");
    Log("Engine started");
    std::puts("The show engine is not yet complete: nothing to play.");
    return 0;
}
