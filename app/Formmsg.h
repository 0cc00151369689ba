// TMsgForm: the small borderless status window that shows one line of progress
// over the main window while an update runs. It takes no input and never takes
// the focus from the main window.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "ui_Formmsg.h"

namespace Formmsg {

class TMsgForm : public QWidget, public Ui::MsgForm {
    Q_OBJECT

public:
    // A top-level window of its own. `ownerForm` is the window it is centred over
    // when first shown; without one it stays where the window system puts it.
    explicit TMsgForm(QWidget* ownerForm = nullptr);

    // Makes `text` the label's caption; the caller repaints when it needs it now.
    void SetStatusText(const QString& text);

    // Where a window of `size` goes to stand centred over a window whose outer
    // frame is `ownerFrame`: halvings truncate, and it is moved inside `workArea`
    // (the work area of the owner's screen) where it would stand out.
    static QPoint CentredPosition(const QRect& ownerFrame, const QSize& size, const QRect& workArea);
    // The same on a plane without far edges: a coordinate that would be negative
    // (owner partly off the left or top edge) becomes 0.
    static QPoint CentredPosition(const QRect& ownerFrame, const QSize& size);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QWidget> ownerForm_;
    bool placed_ = false;
};

}  // namespace Formmsg
