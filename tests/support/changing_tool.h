#pragma once

// A fixture tool whose status answer and exit code a test rewrites between polls.

#include <support/test_support.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace testsupport {

// The status of a running server with these addresses.
inline QString statusJson(const QStringList &urls, bool responding = true, int port = 8080)
{
    QJsonObject o{{"installed", true}, {"running", true}, {"responding", responding}, {"port", port},
                  {"cliVersion", "2.0.3"}, {"rootExists", true}, {"urls", QJsonArray::fromStringList(urls)}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

struct ChangingTool {
    QTemporaryDir dir;
    QString path;
    explicit ChangingTool(const QString &json)
    {
        set(json);
        // The exit code and the answer share one file, read through one descriptor: a poll
        // sees one whole pair, never the code of one answer with the text of another.
        path = writeScript(dir.path(), QStringLiteral("tool"),
                           QStringLiteral("d=%1\ncase \"$3\" in\n"
                                          "status) exec 3< \"$d/answer\"; read code <&3; cat <&3; exit \"$code\" ;;\n"
                                          "doctor) printf '{\"checks\": []}' ;;\nupdate) printf '{\"available\": false}' ;;\nesac\n")
                               .arg(sh(dir.path())));
    }
    // Renamed into place whole: a poll never finds the file missing or half written.
    void set(const QString &json, int code = 0)
    {
        writeWhole(dir.filePath(QStringLiteral("answer")), QByteArray::number(code) + '\n' + json.toUtf8());
    }
};

} // namespace testsupport
