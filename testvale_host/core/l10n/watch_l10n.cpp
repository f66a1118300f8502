/*
 * Turns watch events into notification titles and bodies, and holds the menu and setting texts, in
 * English and Vietnamese. Titles are fixed strings that the language's constructor stores and the
 * shared title() looks up. Bodies come from a virtual body(), because some of them place the
 * notice's detail inside a sentence. watchTexts() selects the language object by the main
 * catalogue's locale name.
 */
#include <testvale_host/core/l10n/watch_l10n.h>

namespace testvale {

// The title fields are protected, so code outside the class hierarchy reaches them through this
// lookup. A new WatchEvent needs a case here and one in each body().
QString WatchTexts::title(WatchEvent event) const
{
    switch (event) {
    case WatchEvent::stoppedAnswering: return stoppedAnsweringTitle;
    case WatchEvent::answersAgain: return answersAgainTitle;
    case WatchEvent::projectedAddressChanged: return addressChangedTitle;
    case WatchEvent::projectedAddressNotAnswering: return addressNotAnsweringTitle;
    case WatchEvent::updateInstalled: return updateInstalledTitle;
    case WatchEvent::updateRolledBack: return updateRolledBackTitle;
    case WatchEvent::updateFailed: return updateFailedTitle;
    }
    // An event value outside the cases above gets an empty title.
    return {};
}

namespace {

class WatchTextsEn final : public WatchTexts {
public:
    // Title fields missed here would show up only as empty notification titles, since nothing
    // checks that they are filled.
    WatchTextsEn()
    {
        localeName = QStringLiteral("en");
        openPanel = QStringLiteral("Open the panel");
        projectAddress = QStringLiteral("Project the address");
        quit = QStringLiteral("Quit");
        keepWatchingTitle = QStringLiteral("Keep watching after the window is closed");
        keepWatchingSubtitle = QStringLiteral("The status icon stays and tells you when the exam server stops or answers again.");
        stoppedAnsweringTitle = QStringLiteral("The exam server stopped answering");
        answersAgainTitle = QStringLiteral("The exam server answers again");
        addressChangedTitle = QStringLiteral("The projected address changed");
        addressNotAnsweringTitle = QStringLiteral("The projected address does not answer");
        updateInstalledTitle = QStringLiteral("Update installed");
        updateRolledBackTitle = QStringLiteral("Update rolled back");
        updateFailedTitle = QStringLiteral("Update failed");
    }

    QString body(const WatchNotice &n) const override
    {
        switch (n.event) {
        case WatchEvent::stoppedAnswering:
            return QStringLiteral("Exam machines cannot open it now. Open the panel to restart it.");
        case WatchEvent::answersAgain: return QStringLiteral("Exam machines can open it again.");
        case WatchEvent::projectedAddressChanged:
            // arg() puts the detail where %1 stands, so the marker has to stay in the text when it
            // is reworded; without it the detail would be lost.
            return QStringLiteral("The server no longer lists %1. Project the new address.").arg(n.detail);
        case WatchEvent::projectedAddressNotAnswering:
            return QStringLiteral("%1 does not answer from this computer.").arg(n.detail);
        // For the three update results the detail is the whole body, passed on unchanged. Its
        // language is therefore that of whoever filled the notice, and an empty detail gives an
        // empty body.
        case WatchEvent::updateInstalled:
        case WatchEvent::updateRolledBack:
        case WatchEvent::updateFailed: return n.detail;
        }
        return {};
    }
};

// Has to fill the same fields and handle the same events as the English class, as neither falls
// back to the other for a missing text.
class WatchTextsVi final : public WatchTexts {
public:
    WatchTextsVi()
    {
        localeName = QStringLiteral("vi");
        openPanel = QStringLiteral("Mở bảng điều khiển");
        projectAddress = QStringLiteral("Chiếu địa chỉ");
        quit = QStringLiteral("Thoát");
        keepWatchingTitle = QStringLiteral("Tiếp tục theo dõi sau khi đóng cửa sổ");
        keepWatchingSubtitle = QStringLiteral("Biểu tượng trạng thái vẫn ở lại và báo khi máy chủ thi dừng hoặc trả lời trở lại.");
        stoppedAnsweringTitle = QStringLiteral("Máy chủ thi đã ngừng trả lời");
        answersAgainTitle = QStringLiteral("Máy chủ thi đã trả lời trở lại");
        addressChangedTitle = QStringLiteral("Địa chỉ đang chiếu đã thay đổi");
        addressNotAnsweringTitle = QStringLiteral("Địa chỉ đang chiếu không trả lời");
        updateInstalledTitle = QStringLiteral("Đã cập nhật xong");
        updateRolledBackTitle = QStringLiteral("Cập nhật đã quay về bản cũ");
        updateFailedTitle = QStringLiteral("Cập nhật không thành công");
    }

    QString body(const WatchNotice &n) const override
    {
        switch (n.event) {
        case WatchEvent::stoppedAnswering:
            return QStringLiteral("Các máy thi hiện không mở được. Hãy mở bảng điều khiển để khởi động lại.");
        case WatchEvent::answersAgain: return QStringLiteral("Các máy thi đã mở được trở lại.");
        case WatchEvent::projectedAddressChanged:
            // The address stands at a different place than in the English sentence, which is why
            // each language keeps its own whole pattern with %1.
            return QStringLiteral("Máy chủ không còn địa chỉ %1. Hãy chiếu địa chỉ mới.").arg(n.detail);
        case WatchEvent::projectedAddressNotAnswering:
            return QStringLiteral("%1 không trả lời từ máy này.").arg(n.detail);
        case WatchEvent::updateInstalled:
        case WatchEvent::updateRolledBack:
        // As in English, the detail is not translated here, so only the title of an update notice
        // is sure to be Vietnamese.
        case WatchEvent::updateFailed: return n.detail;
        }
        return {};
    }
};

} // namespace

const WatchTexts &watchTexts(const HostL10n &l10n)
{
    // Both catalogues are created on the first call and kept until the program exits, so a
    // returned reference stays usable after a language change, but it keeps its old language until
    // watchTexts() is called again.
    static const WatchTextsEn en;
    static const WatchTextsVi vi;
    // English is the fallback for every locale name that is not exactly "vi", an empty one
    // included.
    if (l10n.localeName == QLatin1String("vi"))
        return vi;
    return en;
}

} // namespace testvale
