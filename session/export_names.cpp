#include "session/export_names.h"

QString ExportNames::claim(const QString& base) {
    QString candidate = base;
    for (int n = 2; used_.contains(candidate.toLower()); ++n)
        candidate = base + QLatin1Char(' ') + QString::number(n);
    used_.insert(candidate.toLower());
    return candidate;
}
