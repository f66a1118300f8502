#include <testvale_host/host_page/footer.h>

#include <testvale_host/branding.h>
#include <testvale_host/core/diagnostic_report.h>
#include <testvale_host/core/links.h>
#include <testvale_host/core/tool_text.h>
#include <testvale_host/host_page/report_actions.h>
#include <testvale_host/platform/url_opener.h>

#include <orvan_ui/components/accessibility.h>
#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/components/wrap.h>

#include <orvan/build_settings.h>

#include <QPushButton>
#include <QTimer>

namespace testvale {

using namespace orvan::ui;

Footer::Footer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("host-footer"));
    auto *split = new OrvanSplitLayout(16, 4, this);
    m_note = new OrvanText(QString(), OrvanTheme::of(parent).style(TextRole::bodySmall), this);
    m_note->setObjectName(QStringLiteral("host-footer-note"));
    split->addWidget(m_note);
    auto *group = new QWidget(this);
    group->setObjectName(QStringLiteral("host-footer-links"));
    auto *flow = new OrvanFlowLayout(0, 0, group);
    const auto button = [&](const char *name) {
        auto *b = makeButton(ButtonKind::text, QString(), group);
        b->setObjectName(QString::fromLatin1(name));
        flow->addWidget(b);
        return b;
    };
    m_guide = button("host-user-guide");
    m_language = button("host-language");
    m_website = button("host-website");
    m_email = button("host-support-email");
    m_logs = button("host-open-logs");
    // Without an installed server nothing else offers the report.
    m_copyReport = button("host-footer-copy-report");
    split->addWidget(group);

    connect(m_guide, &QPushButton::clicked, this, [this] { openUrlFrom(this, userGuideUrl(m_status)); });
    connect(m_language, &QPushButton::clicked, this, [this] {
        auto *container = state::ProviderContainer::of(this);
        const bool english = hostLanguageCode(container->read(hostLocaleProvider)) == QLatin1String("en");
        const std::optional<QString> notKept =
            container->notifier(hostLocaleProvider)->set(english ? QStringLiteral("vi") : QStringLiteral("en"));
        // The button is renamed in place, which a screen reader does not read out: say the
        // switch in the new language once the views have it, and that it was not kept for the
        // next start if it could not be saved.
        QTimer::singleShot(0, this, [this, notKept] {
            orvan::ui::announce(this, state::ProviderContainer::of(this)->read(hostL10nProvider)->languageSwitched);
            if (notKept)
                orvan::ui::showOrvanToast(this, *notKept, orvan::ui::OrvanTone::danger);
        });
    });
    connect(m_website, &QPushButton::clicked, this, [this] { openUrlFrom(this, websiteUrl()); });
    connect(m_email, &QPushButton::clicked, this,
            [this] { openUrlFrom(this, supportMailUrl(supportEmail(), m_mailSubject).toString(QUrl::FullyEncoded)); });
    connect(m_copyReport, &QPushButton::clicked, this, [this] { copyDiagnosticReport(this); });
    connect(m_logs, &QPushButton::clicked, this, [this] {
        if (!m_status.logDir.isEmpty())
            openUrlFrom(this, logFolderUrl(m_status.logDir));
    });
}

namespace {

// A poll with the same status changes nothing that assistive technology hears.
void setTexts(QPushButton *b, const QString &text, const QString &name, const QString &description = QString())
{
    if (b->text() != text)
        b->setText(text);
    if (b->accessibleName() != name)
        b->setAccessibleName(name);
    if (b->accessibleDescription() != description)
        b->setAccessibleDescription(description);
}

} // namespace

void Footer::apply(const HostStatus &status, const HostL10n &l10n)
{
    m_status = status;
    m_note->setText(brandingFor(l10n).note);
    setTexts(m_guide, l10n.userGuide, l10n.userGuide, l10n.userGuideLeads);
    // The language button goes by the locale, and names the other language in that language.
    const bool english = hostLanguageCode(state::ProviderContainer::of(this)->read(hostLocaleProvider)) == QLatin1String("en");
    const QString other = english ? QStringLiteral("Tiếng Việt") : QStringLiteral("English");
    setTexts(m_language, other, other);
    // A bare domain or address says nothing of where it leads: the name does.
    setTexts(m_website, makerDomain(), makerDomain() + QStringLiteral(", ") + l10n.makerWebsite, l10n.makerWebsite);
    setTexts(m_email, supportEmail(), supportEmail() + QStringLiteral(", ") + l10n.writeToSupport, l10n.writeToSupport);
    setTexts(m_logs, l10n.openLogFolder, l10n.openLogFolder);
    m_logs->setVisible(!status.logDir.isEmpty());
    setTexts(m_copyReport, l10n.copyReport, l10n.copyReport);
    m_copyReport->setVisible(!status.installed);
    m_mailSubject = l10n.supportMailSubject(QStringLiteral(ORVAN_APP_VERSION), cutToolText(status.version));
}

} // namespace testvale
