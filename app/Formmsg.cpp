#include "Formmsg.h"

#include <QScreen>
#include <QShowEvent>

#include <limits>

#include "FormLayout.h"
#include "Placement.h"
#include "TColor.h"

namespace Formmsg {

TMsgForm::TMsgForm(QWidget* ownerForm) : QWidget(nullptr), ownerForm_(ownerForm) {
    Xi::InstallFontSubstitutions();
    setupUi(this);
    Forms::UseDesignPixelHeights(this);
    // Borderless, above ordinary windows, and never given the focus: the main
    // window stays active and usable while the update runs.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(size());
    layout()->activate();  // the panel fills the client area before the first show
    LabelText->setText(QString());
    // Screen readers name the window by this rather than by its never-shown caption;
    // the label is named by the status text it shows.
    setAccessibleName(QStringLiteral("Update status"));
    LabelText->setAccessibleName(QString());
}

void TMsgForm::SetStatusText(const QString& text) {
    LabelText->setText(text);
    LabelText->setAccessibleName(text);  // announced as a name change
}

QPoint TMsgForm::CentredPosition(const QRect& ownerFrame, const QSize& size, const QRect& workArea) {
    const Formmain::ScreenPoint at = Formmain::CentredOver(
        {ownerFrame.left(), ownerFrame.top(), ownerFrame.left() + ownerFrame.width(), ownerFrame.top() + ownerFrame.height()},
        size.width(), size.height(),
        {workArea.left(), workArea.top(), workArea.left() + workArea.width(), workArea.top() + workArea.height()});
    return {at.x, at.y};
}

QPoint TMsgForm::CentredPosition(const QRect& ownerFrame, const QSize& size) {
    const int far = std::numeric_limits<int>::max() / 2;
    return CentredPosition(ownerFrame, size, QRect(0, 0, far, far));
}

void TMsgForm::showEvent(QShowEvent* event) {
    // Placed once, before the window first appears; later showings keep the
    // place (the owner may have moved meanwhile, the status window does not).
    if (!placed_ && !event->spontaneous()) {
        placed_ = true;
        if (ownerForm_) {
            const QScreen* screen = ownerForm_->screen();
            move(screen ? CentredPosition(ownerForm_->frameGeometry(), frameGeometry().size(), screen->availableGeometry())
                        : CentredPosition(ownerForm_->frameGeometry(), frameGeometry().size()));
        }
    }
    QWidget::showEvent(event);
}

}  // namespace Formmsg
