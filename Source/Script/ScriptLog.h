#pragma once
// "ScriptLog.html": the parsed script as a plain HTML listing, to check in a
// browser how the engine understood the script.
#include "Script/ScriptRecords.h"

#include <ostream>

void    WriteTimeBlockLog(std::ostream& out, const TimeBlock& block);
void    WriteOperationLog(std::ostream& out, const LayerOperation& operation);
