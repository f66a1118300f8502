#include <testvale_host/l10n/builtin_vi.h>

#include <QHash>

namespace testvale {

QString BuiltinVietnamese::translate(const char *context, const char *sourceText, const char *, int) const
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("&Undo"), QStringLiteral("&Hoàn tác")},
        {QStringLiteral("&Redo"), QStringLiteral("&Làm lại")},
        {QStringLiteral("Cu&t"), QStringLiteral("Cắ&t")},
        {QStringLiteral("&Copy"), QStringLiteral("&Sao chép")},
        {QStringLiteral("Copy &Link Location"), QStringLiteral("Sao chép địa chỉ &liên kết")},
        {QStringLiteral("&Paste"), QStringLiteral("&Dán")},
        {QStringLiteral("Delete"), QStringLiteral("Xoá")},
        {QStringLiteral("Select All"), QStringLiteral("Chọn tất cả")},
        {QStringLiteral("Close"), QStringLiteral("Đóng")},
        {QStringLiteral("Expanded"), QStringLiteral("Đã mở rộng")},
        {QStringLiteral("Collapsed"), QStringLiteral("Đã thu gọn")},
    };
    const QLatin1String ctx(context ? context : "");
    if (ctx != QLatin1String("QWidgetTextControl") && ctx != QLatin1String("QLineEdit") && ctx != QLatin1String("OrvanToast")
        && ctx != QLatin1String("OrvanDisclosure"))
        return QString();
    return texts.value(QString::fromUtf8(sourceText));
}

} // namespace testvale
