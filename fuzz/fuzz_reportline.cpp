// A report line from the companion: cut into items, judged and composed into a mail.
#include "fuzzsupport.h"

#include "common/areacode.h"
#include "common/globals.h"
#include "report/composition.h"

namespace {

TMailFormat EveryItemFormat()
{
    TMailFormat format;
    format.Subject = EqItemNames();
    format.Body = EqItemNames();
    format.SubjectTitle = QStringLiteral("地震");
    format.SubjectTitle2 = QStringLiteral("緊急地震");
    format.MapURL = true;
    return format;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInit();
    AreaCodeTable();  // read once, outside the runs
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const TMailFormat format = EveryItemFormat();
    static const QDateTime now(QDate(2014, 1, 12), QTime(21, 45, 55));
    const QString line = FuzzUtf8(data, size);

    if (const auto info = TextToEqInfo(line)) {
        StrToDateTimeEx2(info->Items[1]);
        AreaCodesToNames(info->Items[17]);
        MapLatLon(info->Items[9]);
    }
    // Once with every report passing, once with a warning and thresholds to check.
    for (const TConditionView &conditions : {TConditionView{false, false, 0, false, 0},
                                             TConditionView{true, true, 10, true, 7}}) {
        TComposeState state;
        TMailContent mail;
        MakeSubjectBody(line, conditions, format, state, now, mail);
    }
    return 0;
}
