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
        path = writeScript(dir.path(), QStringLiteral("tool"),
                           QStringLiteral("d=%1\ncase \"$3\" in\nstatus) cat \"$d/status.json\"; exit $(cat \"$d/code\") ;;\n"
                                          "doctor) printf '{\"checks\": []}' ;;\nupdate) printf '{\"available\": false}' ;;\nesac\n")
                               .arg(sh(dir.path())));
    }
    void set(const QString &json, int code = 0)
    {
        write(QStringLiteral("status.json.tmp"), json.toUtf8());
        write(QStringLiteral("code.tmp"), QByteArray::number(code));
        // Whole files only: a poll never reads half an answer.
        QFile::remove(dir.filePath(QStringLiteral("status.json")));
        QFile::rename(dir.filePath(QStringLiteral("status.json.tmp")), dir.filePath(QStringLiteral("status.json")));
        QFile::remove(dir.filePath(QStringLiteral("code")));
        QFile::rename(dir.filePath(QStringLiteral("code.tmp")), dir.filePath(QStringLiteral("code")));
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(name));
        f.write(bytes);
    }
};

} // namespace testsupport
