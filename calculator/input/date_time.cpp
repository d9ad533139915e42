// Date and time texts of the case headings, from the system clock.
#include "calculator/records/format_records.h"
#include "calculator/input/input.h"
#include "platform/clock.h"

// GETTIM: hour (0-23), minute, second and hundredths of the system clock.
void GETTIM(int16_t& IH, int16_t& IM, int16_t& IS, int16_t& IHS) {
    const ClockReading c = readClock();
    IH = c.hour;
    IM = c.minute;
    IS = c.second;
    IHS = c.hundredths;
}

// GETDAT: year, month (1-12) and day of the system date.
void GETDAT(int16_t& IY, int16_t& IMO, int16_t& ID) {
    const ClockReading c = readClock();
    IY = c.year;
    IMO = c.month;
    ID = c.day;
}

// DATETIME: DATTXT = "dd Mon yyyy", TIMTXT = "hh:mm:ss.hh am" on a 12-hour
// clock (noon to 12:59 as 12 pm, midnight to 0:59 as 0 am), single digits
// after a blank rather than a zero. Reads the clock only.
void DATETIME(CalcState& /*S*/, Text<11>& DATTXT, Text<14>& TIMTXT) {
    static const FormatList FTIME("(I2,':',I2,':',I2,'.',I2,' ',A2)");
    static const FormatList FDATE("(I2,' ',A3,' ',I4)");
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    constexpr int16_t kNoon = 12;
    constexpr int16_t kCenturyBase = 1900;  // a clock that gives two-digit years
    constexpr int16_t kFourDigits = 1000;

    int16_t ih, im, is, ihs;
    GETTIM(ih, im, is, ihs);
    const char* suffix = "am";
    if (ih >= kNoon) {
        ih = static_cast<int16_t>(ih - kNoon);
        suffix = "pm";
    }
    int16_t iy, imo, id;
    GETDAT(iy, imo, id);
    if (iy < kFourDigits) iy = static_cast<int16_t>(iy + kCenturyBase);
    if (suffix[0] == 'p' && ih == 0) ih = kNoon;

    const char* month = (imo >= 1 && imo <= 12) ? kMonths + 3 * (imo - 1) : "???";
    TIMTXT.set(formatToString(FTIME, {int32_t(ih), int32_t(im), int32_t(is), int32_t(ihs),
                                      FmtValue(suffix, 2)}).c_str());
    DATTXT.set(formatToString(FDATE, {int32_t(id), FmtValue(month, 3), int32_t(iy)}).c_str());
}
