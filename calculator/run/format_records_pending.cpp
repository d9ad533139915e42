// Placeholder bodies until the format-list facility is written; delete this file then.
#include "calculator/run/format_records.h"
#include <cstdlib>
// Lets callers of the format-list interface link and run without any formatting: list texts go
// unparsed, writes produce nothing, and reads leave their targets as they were.
FormatList::FormatList(const char*) : impl_(nullptr) {}
FormatList::~FormatList() {}
std::vector<std::string> FormatList::format(const FmtValue*, size_t) const { return {}; }
// Returns -1, the result for lines that ran out, so no caller takes the untouched targets as
// filled.
int FormatList::read(const std::vector<std::string>&, FmtTarget*, size_t) const { return -1; }
void WRITE(CalcState&, int32_t, const FormatList&, std::initializer_list<FmtValue>) {}
void WRITE(CalcState&, int32_t, const FormatList&, const ValueList&) {}
void READ(CalcState&, int32_t, const FormatList&, std::initializer_list<FmtTarget>) {}
void READ(CalcState&, int32_t, const FormatList&, const TargetList&) {}
void READTEXT(const char*, int32_t, const FormatList&, std::initializer_list<FmtTarget>) {}
std::string formatToString(const FormatList&, std::initializer_list<FmtValue>) { return {}; }
// Must not return, being declared [[noreturn]]; std::exit also flushes open C streams, the
// report's included.
void RUNERR(CalcState&, const char*, const char*) { std::exit(2); }
