/*
 * Answers Qt's translation lookups with Vietnamese texts from two fixed tables held in the code,
 * so no .qm file has to be loaded. The context, which is the class name Qt passes along, picks the
 * table: one for text editing controls and two Orvan widgets, the other for the file dialog and
 * dialog buttons. The English source text is then the key. A lookup that finds nothing gives a
 * null string, which makes Qt go on to the next installed translator and at last to the English
 * text.
 */
#include <testvale_host/l10n/builtin_vi.h>

#include <QHash>

namespace testvale {

// The last two parameters stay unnamed because the lookup ignores them: a disambiguation text
// can't select a different entry, and a count can't select a plural form. Placeholders come back
// as they stand, so a translation must keep the %1 of its key for the caller to fill in.
QString BuiltinVietnamese::translate(const char *context, const char *sourceText, const char *, int) const
{
    // Built once, on the first call, and only read afterwards. Keys must equal Qt's source text
    // exactly, including case, line breaks and the & that marks the shortcut letter: "Delete" and
    // "&Delete" are different keys. If a key changes in Qt, its entry just stops matching and the
    // English text shows.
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
    // The save dialog of the report (Qt's own file dialog) and the buttons Qt gives it.
    static const QHash<QString, QString> dialogTexts{
        {QStringLiteral("%1\nDirectory not found.\nPlease verify the correct directory name was given."),
         QStringLiteral("%1\nKhông tìm thấy thư mục.\nHãy kiểm tra lại tên thư mục.")},
        {QStringLiteral("%1\nFile not found.\nPlease verify the correct file name was given."),
         QStringLiteral("%1\nKhông tìm thấy tệp.\nHãy kiểm tra lại tên tệp.")},
        {QStringLiteral("%1 already exists.\nDo you want to replace it?"), QStringLiteral("%1 đã có.\nBạn có muốn thay tệp đó không?")},
        {QStringLiteral("&Choose"), QStringLiteral("&Chọn")},
        {QStringLiteral("&Delete"), QStringLiteral("&Xoá")},
        {QStringLiteral("&New Folder"), QStringLiteral("Thư mục &mới")},
        {QStringLiteral("&Open"), QStringLiteral("&Mở")},
        {QStringLiteral("&Rename"), QStringLiteral("Đổi &tên")},
        {QStringLiteral("&Save"), QStringLiteral("&Lưu")},
        {QStringLiteral("'%1' is write protected.\nDo you want to delete it anyway?"),
         QStringLiteral("'%1' đang được bảo vệ chống ghi.\nBạn vẫn muốn xoá?")},
        {QStringLiteral("All Files (*)"), QStringLiteral("Mọi tệp (*)")},
        {QStringLiteral("All files (*)"), QStringLiteral("Mọi tệp (*)")},
        {QStringLiteral("Are you sure you want to delete '%1'?"), QStringLiteral("Bạn có chắc muốn xoá '%1'?")},
        {QStringLiteral("Back"), QStringLiteral("Lùi")},
        {QStringLiteral("Change to detail view mode"), QStringLiteral("Chuyển sang dạng xem chi tiết")},
        {QStringLiteral("Change to list view mode"), QStringLiteral("Chuyển sang dạng danh sách")},
        {QStringLiteral("Could not delete directory."), QStringLiteral("Không xoá được thư mục.")},
        {QStringLiteral("Create New Folder"), QStringLiteral("Tạo thư mục mới")},
        {QStringLiteral("Create a New Folder"), QStringLiteral("Tạo một thư mục mới")},
        {QStringLiteral("Delete"), QStringLiteral("Xoá")},
        {QStringLiteral("Detail View"), QStringLiteral("Xem chi tiết")},
        {QStringLiteral("Directories"), QStringLiteral("Thư mục")},
        {QStringLiteral("Directory:"), QStringLiteral("Thư mục:")},
        {QStringLiteral("File &name:"), QStringLiteral("&Tên tệp:")},
        {QStringLiteral("Files"), QStringLiteral("Tệp")},
        {QStringLiteral("Files of type:"), QStringLiteral("Loại tệp:")},
        {QStringLiteral("Find Directory"), QStringLiteral("Tìm thư mục")},
        {QStringLiteral("Forward"), QStringLiteral("Tiến")},
        {QStringLiteral("Go back"), QStringLiteral("Quay lại")},
        {QStringLiteral("Go forward"), QStringLiteral("Đi tiếp")},
        {QStringLiteral("Go to the parent directory"), QStringLiteral("Lên thư mục cha")},
        {QStringLiteral("List View"), QStringLiteral("Xem danh sách")},
        {QStringLiteral("List of places and bookmarks"), QStringLiteral("Danh sách nơi và dấu trang")},
        {QStringLiteral("Look in:"), QStringLiteral("Tìm trong:")},
        {QStringLiteral("New Folder"), QStringLiteral("Thư mục mới")},
        {QStringLiteral("Open"), QStringLiteral("Mở")},
        {QStringLiteral("Parent Directory"), QStringLiteral("Thư mục cha")},
        {QStringLiteral("Recent Places"), QStringLiteral("Nơi gần đây")},
        {QStringLiteral("Remove"), QStringLiteral("Bỏ")},
        {QStringLiteral("Save As"), QStringLiteral("Lưu thành")},
        {QStringLiteral("Show &hidden files"), QStringLiteral("Hiện tệp &ẩn")},
        {QStringLiteral("Sidebar"), QStringLiteral("Thanh bên")},
        {QStringLiteral("Computer"), QStringLiteral("Máy tính")},
        {QStringLiteral("Date Modified"), QStringLiteral("Ngày sửa")},
        {QStringLiteral("Kind"), QStringLiteral("Loại")},
        {QStringLiteral("My Computer"), QStringLiteral("Máy tính của tôi")},
        {QStringLiteral("Name"), QStringLiteral("Tên")},
        {QStringLiteral("Size"), QStringLiteral("Kích thước")},
        {QStringLiteral("Type"), QStringLiteral("Loại")},
        {QStringLiteral("Alias"), QStringLiteral("Bí danh")},
        {QStringLiteral("Drive"), QStringLiteral("Ổ đĩa")},
        {QStringLiteral("File"), QStringLiteral("Tệp")},
        {QStringLiteral("File Folder"), QStringLiteral("Thư mục")},
        {QStringLiteral("Folder"), QStringLiteral("Thư mục")},
        {QStringLiteral("Shortcut"), QStringLiteral("Lối tắt")},
        {QStringLiteral("Unknown"), QStringLiteral("Không rõ")},
        {QStringLiteral("OK"), QStringLiteral("OK")},
        {QStringLiteral("Cancel"), QStringLiteral("Huỷ")},
        {QStringLiteral("Close"), QStringLiteral("Đóng")},
        {QStringLiteral("Save"), QStringLiteral("Lưu")},
        {QStringLiteral("&Yes"), QStringLiteral("&Có")},
        {QStringLiteral("&No"), QStringLiteral("&Không")},
    };
    // This wraps the characters without copying them, which is enough because the view is used
    // only during this call. A null context is swapped for a literal, so the comparisons below
    // need no null check of their own.
    const QLatin1String ctx(context ? context : "");
    // These contexts share one table, so "Cancel" gives "Huỷ" for QDialogButtonBox and
    // QPlatformTheme alike. The return is final: a key missing here is not tried in the other
    // table, so "&Undo" under QFileDialog gives null.
    if (ctx == QLatin1String("QFileDialog") || ctx == QLatin1String("QFileSystemModel")
        || ctx == QLatin1String("QAbstractFileIconProvider") || ctx == QLatin1String("QPlatformTheme")
        || ctx == QLatin1String("QDialogButtonBox"))
        return dialogTexts.value(QString::fromUtf8(sourceText));
    // Any other context is turned away before the lookup, even when its text is a key. "Close"
    // from a context not named here gives null, so short common words in other parts of the
    // program keep their own translations. A new control needs its context added here as well as
    // its texts in the table.
    if (ctx != QLatin1String("QWidgetTextControl") && ctx != QLatin1String("QLineEdit") && ctx != QLatin1String("OrvanToast")
        && ctx != QLatin1String("OrvanDisclosure"))
        return QString();
    // value() returns a null string for an unknown key, not the key itself, and that null lets Qt
    // look further. For QLineEdit, "Cu&t" gives "Cắ&t".
    return texts.value(QString::fromUtf8(sourceText));
}

} // namespace testvale
