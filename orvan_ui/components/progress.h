#pragma once

#include <orvan_ui/export.h>

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace orvan::ui {

// An indeterminate circular progress indicator in the primary colour: 36 x 36 with stroke 4,
// or the small 18 x 18 form with stroke 2.
class ORVAN_UI_EXPORT OrvanCircularProgress final : public QWidget {
    Q_OBJECT
public:
    explicit OrvanCircularProgress(int size = 36, qreal stroke = 4, QWidget *parent = nullptr);
    static OrvanCircularProgress *small(QWidget *parent = nullptr) { return new OrvanCircularProgress(18, 2, parent); }
    QSize sizeHint() const override { return QSize(m_size, m_size); }
    qreal stroke() const { return m_stroke; }
    // Freezes the animation at a phase (0..1), for pictures that must be the same every time.
    void freezeAt(qreal phase);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    int m_size;
    qreal m_stroke;
    QTimer m_tick;
    QElapsedTimer m_clock;
    qreal m_frozen = -1;
};

} // namespace orvan::ui
