/*
 * Copies the whole string table into a map that QML reads, at construction and again on each
 * refresh. The static helpers keep no state: they work on the text or map passed in and hand it to
 * the string table's formatting as UTF-8.
 */
#include "ui/ui_texts.h"

#include "strings/l.h"

#include <cmath>
#include <cstdio>

namespace {

QVariantMap lookUpTexts() {
    QVariantMap map;
    for (size_t i = 0; i < keyNames.size(); ++i) {
        // The index doubles as the key, so the names must stand in the order of K's values;
        // otherwise a name gets another key's text.
        const auto key = static_cast<K>(i);
        map.insert(QString::fromUtf8(keyNames[i].data(), qsizetype(keyNames[i].size())),
                   QString::fromStdString(L::s(key)));
    }
    return map;
}

} // namespace

UiTexts::UiTexts(QObject* parent) : QObject(parent), texts_(lookUpTexts()) {}

void UiTexts::refresh() {
    // Replaced before the signal, because bindings read the map again as soon as it arrives.
    texts_ = lookUpTexts();
    emit changed();
}

QVariantList UiTexts::languages() {
    QVariantList list;
    for (const Lang lang : allLangs) {
        const auto c = code(lang);
        const auto n = nativeName(lang);
        list.append(QVariantMap{{"code", QString::fromUtf8(c.data(), qsizetype(c.size()))},
                                {"name", QString::fromUtf8(n.data(), qsizetype(n.size()))}});
    }
    return list;
}

QString UiTexts::count(const QVariantMap& texts, const QString& key, qint64 number) {
    // With key "take", 1 looks up "takeOne", while 0 and 2 look up "takeMany"; a key missing from
    // the map gives an empty text.
    const QString text =
        texts.value(key + (number == 1 ? QLatin1String("One") : QLatin1String("Many"))).toString();
    return QString::fromStdString(L::format(text.toStdString(), number));
}

QString UiTexts::fill(const QString& text, const QString& argument) {
    return QString::fromStdString(L::format(text.toStdString(), argument.toStdString()));
}

QString UiTexts::fill(const QString& text, const QString& first, const QString& second) {
    return QString::fromStdString(L::format(text.toStdString(), first.toStdString(), second.toStdString()));
}

QString UiTexts::timeLeft(const QVariantMap& texts, double seconds) {
    return QString::fromStdString(
        L::timeLeft(texts.value(QStringLiteral("diskHours")).toString().toStdString(),
                    texts.value(QStringLiteral("diskMinutes")).toString().toStdString(), seconds));
}

QString UiTexts::clock(double seconds) {
    // Negative or not a number shows as zero rather than as a nonsense time.
    const long long whole =
        std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
    char text[32];
    // 125.9 is floored to 125 and shows as "02:05".
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    return QString::fromLatin1(text);
}
