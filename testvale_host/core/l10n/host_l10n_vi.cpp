/*
 * Supplies the Vietnamese wording of the panel: the constructor stores the fixed texts, and the
 * methods build sentences around a value by joining strings. Vietnamese nouns do not change with
 * number, so the counted texts put the number before fixed words and do not call pluralCategory().
 * Word order differs from English, so a value may stand elsewhere in its sentence, and a prefix
 * may hold words that the English text has in its suffix. The letters are typed directly in the
 * literals, so the compiler must read this file as UTF-8.
 */
#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/tool_trust.h>

namespace testvale {

// Translate field by field and not by searching for an English text, because fields that are equal
// in English can differ here and the reverse. A field without a line here stays null and shows as
// blank; it does not fall back on the English wording.
HostL10nVi::HostL10nVi()
{
    // No method of this class reads the name, but the field is public and tells other code which
    // language is in effect. Under the CLDR rules "vi" has the single category "other".
    localeName = QStringLiteral("vi");

    appTitle = QStringLiteral("Orvan Testvale");
    // "Chưa" means "not yet" and leaves room for another try, whereas "không" is a flat "not". The
    // choice between them is part of the wording.
    failureTitle = QStringLiteral("Chưa đọc được trạng thái máy chủ");
    toolMissing = QStringLiteral("Không tìm thấy thành phần máy chủ của Orvan Testvale. Hãy chạy lại bộ cài.");
    statusUnreadable = QStringLiteral("Chưa đọc được trạng thái máy chủ. Hãy thử lại; nếu vẫn lỗi, chạy lại bộ cài.");
    retry = QStringLiteral("Thử lại");
    brandSubtitle = QStringLiteral("Máy chủ thi tại chỗ");
    brandNote = QStringLiteral("Hãy thi thử trước khi dùng cho kỳ thi thật.");

    promptDismissed = QStringLiteral("Hộp hỏi mật khẩu quản trị đã bị đóng mà chưa nhập mật khẩu.");
    // Stands alone, so it opens with "Chưa thực hiện được", as controlFailed does. promptDismissed
    // has no such opening because it follows another sentence.
    promptNoAgent = QStringLiteral("Chưa thực hiện được: phiên làm việc này không thể hiện hộp hỏi mật khẩu quản trị vì không có tác nhân xác thực nào đang chạy. Hãy đăng nhập ngay trên màn hình của máy này rồi thử lại.");
    // "Huỷ" is the cancel button of the password prompt, not of the stop dialog, whose button
    // reads "Không dừng". "Thư mục nhật ký" is the log folder as openLogFolder names it.
    controlFailed = QStringLiteral("Chưa thực hiện được. Nếu bạn vừa bấm Huỷ khi được hỏi mật khẩu thì hãy thử lại; nếu vẫn lỗi, mở thư mục nhật ký và gửi cho bộ phận hỗ trợ.");
    notInstalledTitle = QStringLiteral("Chưa cài service máy chủ thi");
    notInstalledDetail = QStringLiteral("Hãy chạy lại bộ cài Orvan Testvale.");
    runningTitle = QStringLiteral("Máy chủ thi đang chạy");
    runningDetail = QStringLiteral("Đóng cửa sổ này thì máy chủ vẫn chạy.");
    notRespondingTitle = QStringLiteral("Máy chủ thi không trả lời");
    notRespondingDetail = QStringLiteral("Hãy khởi động lại. Nếu vẫn lỗi, mở thư mục nhật ký và gửi cho bộ phận hỗ trợ.");
    notRunningTitle = QStringLiteral("Máy chủ thi chưa chạy");
    notRunningDetail = QStringLiteral("Máy thi chưa vào được cho tới khi chạy máy chủ thi.");
    startButton = QStringLiteral("Chạy máy chủ thi");
    restartButton = QStringLiteral("Khởi động lại máy chủ thi");
    moreActions = QStringLiteral("Thao tác khác");
    stopMenuEntry = QStringLiteral("Dừng máy chủ thi\u2026");
    stopDialogTitle = QStringLiteral("Dừng máy chủ thi?");
    stopDialogBody = QStringLiteral("Máy tính của bạn vẫn chạy bình thường, chỉ dừng phần mềm máy chủ thi. Mọi máy thi sẽ mất kết nối cho tới khi chạy lại. Dữ liệu đã lưu không bị mất.");
    // Means "do not stop", where the English button says "Keep running". It answers the question
    // in stopDialogTitle directly.
    stopDialogCancel = QStringLiteral("Không dừng");
    stopDialogConfirm = QStringLiteral("Dừng máy chủ thi");
    autostartTitle = QStringLiteral("Tự chạy khi bật máy");
    autostartSubtitle = QStringLiteral("Nên bật cho máy chủ thi cố định. Máy cá nhân hay mang đi nơi khác thì nên tắt.");
    setupRootTitle = QStringLiteral("Chưa có tài khoản quản trị");
    setupRootSubtitle = QStringLiteral("Máy chủ mới cần một tài khoản quản trị gốc. Tài khoản này chỉ tạo được trên chính máy này, không có tài khoản mặc định.");
    setupRootButton = QStringLiteral("Tạo tài khoản quản trị");

    addressTitle = QStringLiteral("Địa chỉ cho máy thi");
    addressSubtitle = QStringLiteral("Máy thi trong cùng mạng mở địa chỉ này, hoặc quét mã QR.");
    noAddress = QStringLiteral("Máy này chưa kết nối mạng LAN. Hãy cắm dây mạng hoặc bật Wi-Fi.");

    userGuide = QStringLiteral("Hướng dẫn sử dụng");
    openLogFolder = QStringLiteral("Mở thư mục nhật ký");

    checkRowTitle = QStringLiteral("Kiểm tra máy này");
    checkRowSubtitle = QStringLiteral("Máy cá nhân có các giới hạn mà máy chủ không có.");
    checking = QStringLiteral("Đang kiểm tra\u2026");
    checkFailed = QStringLiteral("Chưa kiểm tra được");
    // Means "meets the conditions" and so speaks of the machine alone. "Sẵn sàng", the usual word
    // for "ready", is used in the texts about readiness for the exam, while English says "Ready"
    // in both places.
    checkReady = QStringLiteral("Đủ điều kiện");

    // English has "Version " in three fields that part here: "Phiên bản " before a plain version,
    // "Đã cài xong bản " once it is installed and "Đã có bản " in the dialog title.
    versionPrefix = QStringLiteral("Phiên bản ");
    updateCheckFailed = QStringLiteral("Chưa kiểm tra được bản mới.");

    projectionInstruction = QStringLiteral("Mở trình duyệt, nhập địa chỉ hoặc quét mã QR");
    projectionNetworkNote = QStringLiteral("Máy phải kết nối cùng mạng với máy chủ thi.");
    projectionClose = QStringLiteral("Đóng");
    projectionPortSeparator = QStringLiteral(":");
    projectionPagePrefix = QStringLiteral("Địa chỉ đang chiếu ");
    // "Đóng" repeats the label in projectionClose and has to follow it. Escape stays as it is
    // because it is the name of a key.
    projectionLeaveHint = QStringLiteral("Nhấn Escape hoặc nút Đóng để quay lại bảng điều khiển.");
    languageSwitched = QStringLiteral("Bảng điều khiển đã chuyển sang tiếng Việt.");
    working = QStringLiteral("Đang thực hiện, vui lòng chờ.");
    checkFixPrefix = QStringLiteral("Cách khắc phục: ");
    qrLabelPrefix = QStringLiteral("Mã QR của địa chỉ ");
    qrTooLong = QStringLiteral("Địa chỉ này quá dài để tạo mã QR. Hãy nhập địa chỉ vào trình duyệt.");
    // readinessHolds has the same word and reportHolds has it in lower case, while English uses
    // "Passed", "Yes" and "holds".
    checkLevelOk = QStringLiteral("Đạt");
    checkLevelWarn = QStringLiteral("Cảnh báo");
    // problems() counts with the same word, as in "2 lỗi cần xử lý", so the count and the spoken
    // level of a check line agree. reportError uses it too, in the sense of "error".
    checkLevelFail = QStringLiteral("Lỗi");
    checkLevelInfo = QStringLiteral("Thông tin");

    checkRowOpens = QStringLiteral("Mở danh sách các mục kiểm tra, mỗi mục có chi tiết và cách khắc phục.");
    makerWebsite = QStringLiteral("Trang web của nhà sản xuất");
    writeToSupport = QStringLiteral("Gửi thư cho bộ phận hỗ trợ");
    userGuideLeads = QStringLiteral("Mở hướng dẫn sử dụng trong trình duyệt");

    projectAddresses = QStringLiteral("Chiếu địa chỉ và mã QR");
    openOnThisMachine = QStringLiteral("Mở trên máy này");
    copyAddress = QStringLiteral("Sao chép địa chỉ");
    addressCopied = QStringLiteral("Đã sao chép địa chỉ");
    // The part after the period says that the address has already been copied, so the copy has to
    // be made before this text is shown.
    linkNotOpened = QStringLiteral("Máy tính này không mở được liên kết. Địa chỉ đã được sao chép: hãy dán vào trình duyệt hoặc chương trình thư.");
    addressNotCopied = QStringLiteral("Chưa sao chép được địa chỉ. Hãy chọn địa chỉ bằng chuột rồi sao chép.");
    projectionNotResponding = QStringLiteral("Máy chủ thi không trả lời. Máy thi chưa mở được địa chỉ này.");
    projectionAddressChanged = QStringLiteral("Địa chỉ của máy này đã đổi. Hãy đóng rồi chiếu lại.");
    projectionNotAnswering = QStringLiteral("Địa chỉ này không phản hồi từ máy tính này. Máy thi có thể chưa mở được nó.");
    // Update section, update run and its dialog
    updateChecking = QStringLiteral("Đang kiểm tra bản mới\u2026");
    updateLatest = QStringLiteral("Đang dùng bản mới nhất.");
    updateCheckErrorPrefix = QStringLiteral("Chưa kiểm tra được bản mới: ");
    updateCheckButton = QStringLiteral("Kiểm tra bản mới");
    updateAvailablePrefix = QStringLiteral("Có bản mới ");
    // Only the period is left after the version, because "Có bản mới" puts the verb in front: "Có
    // bản mới 2.1.0." The English suffix carries " is available." instead.
    updateAvailableSuffix = QStringLiteral(".");
    updateButton = QStringLiteral("Cập nhật");
    updateInstalledPrefix = QStringLiteral("Đã cài xong bản ");
    updateInstalledSuffix = QStringLiteral(". Hãy mở lại ứng dụng để dùng giao diện mới.");
    updateReopenButton = QStringLiteral("Mở lại ứng dụng");
    freeDiskPrefix = QStringLiteral("Đĩa trống: ");
    // The leading space and the dash join it to the amount: "Đĩa trống: 3 GB — sắp đầy." The
    // advice to delete old backups then follows as its own sentence.
    freeDiskLowSuffix = QStringLiteral(" \u2014 sắp đầy. Xoá bớt bản sao lưu cũ hoặc giải phóng ổ đĩa.");
    updateStateDownloading = QStringLiteral("Đang tải bản mới\u2026");
    updateStateStopping = QStringLiteral("Đang dừng máy chủ và sao lưu dữ liệu\u2026");
    updateStateInstalling = QStringLiteral("Đang cài đặt\u2026");
    updateStateVerifying = QStringLiteral("Đang kiểm tra máy chủ sau khi cài\u2026");
    // A general "updating" that names no stage, for a state outside the four described above.
    updateStateOther = QStringLiteral("Đang cập nhật\u2026");
    updateExamOpen = QStringLiteral("Đang có ca thi mở. Chỉ cập nhật được khi không còn ca thi nào.");
    updateRolledBack = QStringLiteral("Bản mới gặp lỗi nên máy chủ đã tự quay về bản cũ, dữ liệu giữ nguyên.");
    // Gives the cancelled password prompt as a possible cause. The text below omits it and only
    // says to try again later.
    updateNotRunAfterCommand = QStringLiteral("Chưa cập nhật được. Nếu bạn vừa bấm Huỷ khi được hỏi mật khẩu thì hãy thử lại; máy chủ vẫn giữ nguyên bản cũ.");
    updateNotRunAfterWait = QStringLiteral("Chưa cập nhật được; máy chủ vẫn giữ nguyên bản cũ. Hãy thử lại sau.");
    updateDialogTitlePrefix = QStringLiteral("Đã có bản ");
    // The title is complete once the version is added, "Đã có bản 2.1.0", since the words for "is
    // available" come first. A default QString appends nothing, so the same joining of prefix,
    // version and suffix serves both languages.
    updateDialogTitleSuffix = QString();
    updateDialogCurrentPrefix = QStringLiteral("Bản đang dùng ");
    // The spaces on both sides belong to the text: 2.0.3 and 2.1.0 give "Bản đang dùng 2.0.3 → bản
    // mới 2.1.0".
    updateDialogNewInfix = QStringLiteral(" \u2192 bản mới ");
    updateDialogPause = QStringLiteral("Máy chủ thi sẽ tạm dừng khoảng một phút. Dữ liệu được sao lưu trước khi cài; nếu bản mới gặp lỗi, máy chủ tự quay về bản cũ.");
    updateDialogLater = QStringLiteral("Để sau");
    updateDialogNow = QStringLiteral("Cập nhật ngay");

    // Diagnostic report
    reportTitle = QStringLiteral("Báo cáo chẩn đoán Orvan Testvale");
    // A noun, "time of creation", where English has "Created". Like the report's other labels it
    // has no colon, which is left to the code that lays out the report.
    reportCreated = QStringLiteral("Thời điểm tạo");
    reportPanel = QStringLiteral("Bảng điều khiển");
    reportVersion = QStringLiteral("Phiên bản");
    reportBuild = QStringLiteral("Bản dựng");
    reportSystem = QStringLiteral("Hệ điều hành");
    reportQt = QStringLiteral("Qt");
    reportTool = QStringLiteral("Công cụ máy chủ thi");
    reportToolPath = QStringLiteral("Đường dẫn");
    reportToolPresent = QStringLiteral("Có trên máy");
    reportTrustCheck = QStringLiteral("An toàn để chạy với quyền quản trị");
    // "Có" and "không" answer the label above as yes and no. reportYes and reportNo hold the same
    // words in separate fields.
    reportTrustPassed = QStringLiteral("có");
    reportTrustFailed = QStringLiteral("không");
    reportNotChecked = QStringLiteral("chưa kiểm tra");
    reportYes = QStringLiteral("có");
    reportNo = QStringLiteral("không");
    reportNone = QStringLiteral("(không có)");
    reportNotKnown = QStringLiteral("chưa biết");
    reportStatus = QStringLiteral("Trạng thái gần nhất, đúng như công cụ in ra");
    reportChecks = QStringLiteral("Kiểm tra máy");
    // Uses "không", could not, while checkFailed uses "chưa", not yet. In English the two texts
    // are identical, so the difference is easy to lose in an edit.
    reportCheckFailed = QStringLiteral("Không kiểm tra được");
    reportFix = QStringLiteral("Cách sửa");
    reportUpdates = QStringLiteral("Cập nhật");
    reportInstalledVersion = QStringLiteral("Bản đang cài");
    reportLatestVersion = QStringLiteral("Bản mới nhất");
    reportUpdateAvailable = QStringLiteral("Có bản mới");
    reportError = QStringLiteral("Lỗi");
    reportLastUpdateRun = QStringLiteral("Lần cập nhật gần nhất");
    reportExitCode = QStringLiteral("mã thoát");
    reportState = QStringLiteral("trạng thái");
    reportMessage = QStringLiteral("thông báo");
    reportReadiness = QStringLiteral("Sẵn sàng cho ca thi");
    // Lower case, for use inside a line of the report. readinessHolds and readinessFails are the
    // same words with a capital letter.
    reportHolds = QStringLiteral("đạt");
    reportFails = QStringLiteral("chưa đạt");
    reportAddresses = QStringLiteral("Địa chỉ, thử từ máy này");
    reportAnswers = QStringLiteral("có trả lời");
    reportUntrustedCertificate = QStringLiteral("chứng chỉ không được máy này tin cậy");
    reportNoAnswer = QStringLiteral("không trả lời");
    reportProbing = QStringLiteral("đang thử");
    reportReasonTimeout = QStringLiteral("hết thời gian chờ");
    reportReasonRefused = QStringLiteral("bị từ chối kết nối");
    reportReasonNotHttp = QStringLiteral("không phải máy chủ web");
    reportReasonUnreachable = QStringLiteral("không tới được");
    reportReasonInvalid = QStringLiteral("không phải địa chỉ web");
    // Means "at" and not "checked", so it needs a time right after it, as in "lúc 14:30". On its
    // own it would say nothing.
    reportChecked = QStringLiteral("lúc");
    reportRuns = QStringLiteral("Các lần chạy công cụ gần nhất, cũ nhất trước");
    reportElevated = QStringLiteral("với quyền quản trị");
    reportUnderWay = QStringLiteral("đang chạy");
    reportStartFailed = QStringLiteral("không khởi động được");
    reportRefused = QStringLiteral("bị kiểm tra an toàn chặn");
    reportStderr = QStringLiteral("lỗi chuẩn");
    reportDuration = QStringLiteral("ms");

    // Readiness line and the report's actions
    readyPrefix = QStringLiteral("Sẵn sàng cho kỳ thi: máy thi mở được ");
    // The words in quotes have to equal startButton, and "ở trên" says that the button is higher
    // on the page.
    readinessNotRunning = QStringLiteral("Chưa sẵn sàng: máy chủ thi chưa chạy. Hãy bấm “Chạy máy chủ thi” ở trên.");
    readinessNotResponding = QStringLiteral("Chưa sẵn sàng: máy chủ thi không trả lời. Hãy khởi động lại ở trên; nếu vẫn lỗi, sao chép báo cáo chẩn đoán và gửi cho bộ phận hỗ trợ.");
    // With 2 problems the whole line reads "Chưa sẵn sàng: kiểm tra máy thấy 2 lỗi cần xử lý. Hãy
    // mở “Kiểm tra máy này” bên dưới và xử lý." The quoted name is checkRowTitle.
    readinessProblemsPrefix = QStringLiteral("Chưa sẵn sàng: kiểm tra máy thấy ");
    readinessProblemsSuffix = QStringLiteral(". Hãy mở “Kiểm tra máy này” bên dưới và xử lý.");
    // Leaves out the opening "Chưa sẵn sàng", not ready, so it reads as advice to be followed
    // before the exam.
    readinessDiskLow = QStringLiteral("Đĩa trống sắp đầy. Hãy xoá bớt bản sao lưu cũ hoặc giải phóng ổ đĩa trước kỳ thi.");
    readinessNoAddress = QStringLiteral("Chưa sẵn sàng: máy chủ thi chưa có địa chỉ cho máy thi. Hãy kiểm tra máy này đã kết nối mạng chưa.");
    readinessNoAnswer = QStringLiteral("Chưa sẵn sàng: địa chỉ của máy chủ thi không trả lời từ máy này. Hãy khởi động lại máy chủ thi; nếu vẫn lỗi, kiểm tra tường lửa của máy này.");
    // The four unknown results share the opening "Chưa xác nhận", not confirmed yet. What
    // separates them is the second half: "đang" marks a check still under way, here and in
    // readinessProbing, and "chưa" one that gave no result.
    readinessChecking = QStringLiteral("Chưa xác nhận: đang kiểm tra máy.");
    readinessCheckFailed = QStringLiteral("Chưa xác nhận: chưa kiểm tra được máy.");
    readinessDiskUnknown = QStringLiteral("Chưa xác nhận: chưa biết dung lượng đĩa trống.");
    readinessProbing = QStringLiteral("Chưa xác nhận: đang kiểm tra địa chỉ có trả lời không…");
    readinessServerCriterion = QStringLiteral("Máy chủ thi đang chạy và trả lời");
    readinessChecksCriterion = QStringLiteral("Kiểm tra máy không thấy lỗi cản trở kỳ thi");
    readinessDiskCriterion = QStringLiteral("Đĩa trống chưa sắp đầy");
    readinessAddressCriterion = QStringLiteral("Có địa chỉ cho máy thi");
    readinessAnswersCriterion = QStringLiteral("Địa chỉ trả lời từ máy này");
    readinessHolds = QStringLiteral("Đạt");
    readinessFails = QStringLiteral("Chưa đạt");
    readinessUnknown = QStringLiteral("Chưa kiểm tra");
    readinessNoAddressToCheck = QStringLiteral("Chưa có địa chỉ để kiểm tra.");
    readinessDetails = QStringLiteral("Chi tiết");
    copyReport = QStringLiteral("Sao chép báo cáo chẩn đoán");
    saveReport = QStringLiteral("Lưu báo cáo…");
    saveReportTitle = QStringLiteral("Lưu báo cáo chẩn đoán");
    reportCopied = QStringLiteral("Đã sao chép báo cáo chẩn đoán");
    reportNotCopied = QStringLiteral("Chưa sao chép được báo cáo: không dùng được bộ nhớ tạm.");
    // The path comes last, so the message ends without a period.
    reportSavedTo = QStringLiteral("Đã lưu báo cáo chẩn đoán vào ");
    reportNotSavedPrefix = QStringLiteral("Chưa lưu được báo cáo vào ");
    reportNotSavedSuffix = QStringLiteral(". Hãy chọn thư mục khác.");
    openFolder = QStringLiteral("Mở thư mục");
    folderNotOpenedPrefix = QStringLiteral("Máy tính này không mở được thư mục ");
    // Begins with the period that closes the sentence about the folder, then says that the path
    // was copied, which holds only after a successful copy.
    folderNotOpenedSuffix = QStringLiteral(". Đường dẫn đã được sao chép: hãy dán vào trình quản lý tệp.");
    languageNotSavedPrefix = QStringLiteral("Chưa lưu được ngôn ngữ cho lần mở sau: ");
    languageNotSavedSuffix = QStringLiteral(". Ngôn ngữ này vẫn được dùng cho đến khi đóng bảng điều khiển.");
    // A fragment for the middle of a message: "Chưa lưu được ngôn ngữ cho lần mở sau: ổ đĩa đã
    // đầy. Ngôn ngữ này vẫn được dùng cho đến khi đóng bảng điều khiển."
    saveDiskFull = QStringLiteral("ổ đĩa đã đầy");
    saveNotWritable = QStringLiteral("không ghi được vào thư mục nhà");
    readinessRootCriterion = QStringLiteral("Đã có tài khoản quản trị");
    // Quotes setupRootButton word for word, so a new label there has to be carried over here.
    readinessNoRoot = QStringLiteral("Chưa sẵn sàng: máy chủ thi chưa có tài khoản quản trị. Hãy bấm “Tạo tài khoản quản trị” bên dưới.");
    // Follows the text of warnings(): 2 gives "2 cảnh báo, không cảnh báo nào cản trở kỳ thi". The
    // comma belongs to this part.
    readinessWarningsSuffix = QStringLiteral(", không cảnh báo nào cản trở kỳ thi");
    // Identical to the text below because the number changes no word. Both fields still need a
    // value, since English tells them apart and code that picks one by count would otherwise show
    // a blank.
    reportStatusReadOne = QStringLiteral("%1 lần đọc trạng thái từ %2, %3 lần lỗi");
    reportStatusReads = QStringLiteral("%1 lần đọc trạng thái từ %2, %3 lần lỗi");
    reportEarlierRuns = QStringLiteral("Các lần chạy công cụ trước khi mở bảng điều khiển này, cũ nhất trước");
    reportTimedOut = QStringLiteral("công cụ không trả lời kịp");
    reportTooMuchOutput = QStringLiteral("công cụ in ra nhiều hơn mức bảng điều khiển đọc");
    reportNoLauncher = QStringLiteral("không hiện được hộp nhập mật khẩu quản trị");
    reportVersions = QStringLiteral("phiên bản");
    updateWaitedSeconds = QStringLiteral("đã chờ %1 giây");
    // With 2 for %1 and 5 for %2 it reads "đã chờ 2 phút 5 giây".
    updateWaitedMinutes = QStringLiteral("đã chờ %1 phút %2 giây");
    updateStillWaiting = QStringLiteral("Vẫn đang chờ trình cập nhật báo lại. Nếu mãi không có gì thay đổi, hãy sao chép báo cáo chẩn đoán và gửi cho bộ phận hỗ trợ.");
    updateConfirming = QStringLiteral("Đang kiểm tra máy chủ thi đã chạy phiên bản mới chưa\u2026");
    // Takes the version still reported, not the one just installed: "máy chủ thi vẫn báo phiên bản
    // 2.0.3." The suffix supplies that period.
    updateNotConfirmedPrefix = QStringLiteral("Trình cập nhật báo đã xong, nhưng máy chủ thi vẫn báo phiên bản ");
    updateNotConfirmedSuffix = QStringLiteral(". Hãy sao chép báo cáo chẩn đoán và gửi cho bộ phận hỗ trợ.");
}

QString HostL10nVi::warnings(qint64 count) const
{
    // One form serves all counts: 1 gives "1 cảnh báo" and 5 gives "5 cảnh báo".
    return QString::number(count) + QStringLiteral(" cảnh báo");
}

QString HostL10nVi::problems(qint64 count) const
{
    // Has no capital or period because it can stand in the middle of a sentence, as between the
    // two readinessProblems parts.
    return QString::number(count) + QStringLiteral(" lỗi cần xử lý");
}

// ---- elevation refused by the trust check ----

QString HostL10nVi::toolTrustReason(const ToolTrustProblem &p) const
{
    using Kind = ToolTrustProblem::Kind;
    // Handles the same kinds as the English method. Having no default lets a compiler warning show
    // a kind that was added to the enum but not translated.
    switch (p.kind) {
    case Kind::notAbsolute:
    case Kind::notPlain:
        // One sentence for two kinds: "đầy đủ" (full) and "rõ ràng" (clear) together cover a path
        // that is not absolute and one that is not plain.
        return p.entry + QStringLiteral(" không phải là một đường dẫn đầy đủ, rõ ràng.");
    case Kind::cannotInspect:
        // Here entry does not come first, as it does in the other cases: Vietnamese puts "could
        // not check" before its object, so the closing period is added separately.
        return QStringLiteral("Không kiểm tra được ") + p.entry + QStringLiteral(".");
    case Kind::symbolicLink:
        return p.entry + QStringLiteral(" là một liên kết tượng trưng.");
    case Kind::notOwnedByRoot:
        return p.entry + QStringLiteral(" thuộc về ") + p.owner + QStringLiteral(", không phải quản trị hệ thống (root).");
    case Kind::groupWritable:
        // The group stands inside the verb phrase, so text is needed on both sides: /usr/local and
        // staff give "/usr/local cho phép nhóm staff ghi vào."
        return p.entry + QStringLiteral(" cho phép nhóm ") + p.group + QStringLiteral(" ghi vào.");
    case Kind::othersWritable:
        return p.entry + QStringLiteral(" cho phép mọi người dùng ghi vào.");
    case Kind::notRegular:
        return p.entry + QStringLiteral(" không phải là tệp hay thư mục thông thường.");
    }
    // Taken only by a value outside the cases above; the result is a null string, not an English
    // sentence.
    return QString();
}

QString HostL10nVi::toolSaid(const QString &line) const
{
    // Only the introduction is translated. The tool's line stays in its own language between the
    // quotation marks, and an empty line would leave an empty pair.
    return QStringLiteral("Công cụ báo: \u201c") + line + QStringLiteral("\u201d");
}

QString HostL10nVi::untrustedTool(const QString &path) const
{
    // Gives the path and the advice to reinstall; the cause comes separately from
    // toolTrustReason().
    return QStringLiteral("Công cụ máy chủ thi tại ") + path
           + QStringLiteral(" không an toàn để chạy với quyền quản trị. Hãy cài lại máy chủ thi.");
}

QString HostL10nVi::moreItems(qint64 count) const
{
    // Vietnamese has one plural form.
    return QStringLiteral("và ") + QString::number(count) + QStringLiteral(" mục khác");
}

// ---- no administrator prompt: its launcher is missing ----

QString HostL10nVi::promptUnavailable(const QString &launcher) const
{
    // "Chương trình này", this program, in the second sentence points back to launcher, which
    // therefore has to name something that can be installed.
    return QStringLiteral("Không mở được hộp hỏi mật khẩu quản trị vì thiếu ") + launcher
           + QStringLiteral(". Hãy cài chương trình này rồi thử lại.");
}

// ---- diagnostic report ----

QString HostL10nVi::supportMailSubject(const QString &panelVersion, const std::optional<QString> &serverVersion) const
{
    // Panel 2.1.0 without a server version gives a subject that ends in "bảng điều khiển 2.1.0,
    // máy chủ chưa rõ". The fallback replaces an absent value and not an empty string. The text
    // holds letters outside ASCII, so a mail link has to encode it.
    return QStringLiteral("Hỗ trợ Orvan Testvale: bảng điều khiển ") + panelVersion
           + QStringLiteral(", máy chủ ") + serverVersion.value_or(QStringLiteral("chưa rõ"));
}

} // namespace testvale
