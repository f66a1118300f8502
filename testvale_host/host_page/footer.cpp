#include "footer.h"

#include "../branding.h"

#include <orvan_ui/src/components/text.h>

#include <QHBoxLayout>

namespace testvale {

using namespace orvan::ui;

Footer::Footer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("host-footer"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_note = new OrvanText(QString(), OrvanTheme::of(parent).style(TextRole::bodySmall), this);
    m_note->setObjectName(QStringLiteral("host-footer-note"));
    row->addWidget(m_note, 1, Qt::AlignVCenter);
}

void Footer::apply(const HostStatus &, const HostL10n &l10n)
{
    m_note->setText(brandingFor(l10n).note);
}

} // namespace testvale
