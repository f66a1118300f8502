#pragma once

#include <QTranslator>

namespace testvale {

// Vietnamese texts for Qt's own controls that the panel shows (the context menu of
// selectable text), which Debian ships no translation for.
class BuiltinVietnamese final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
};

} // namespace testvale
