#pragma once

#include <QSet>
#include <QString>

// The file names of one export: no two alike in lower case (Unicode's, so "Ä" and "ä" collide as "A"
// and "a" do). A taken name gets " 2", " 3", ... after it.
class ExportNames {
  public:
    // `base` is already a safe file name.
    QString claim(const QString& base);

  private:
    QSet<QString> used_; // lower case
};
