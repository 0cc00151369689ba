#include "Formmsg.h"

#include <QShowEvent>

#include "FormLayout.h"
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

QPoint TMsgForm::CentredPosition(const QRect& ownerFrame, const QSize& size) {
    const int left = ownerFrame.left() + (ownerFrame.width() - size.width()) / 2;
    const int top = ownerFrame.top() + (ownerFrame.height() - size.height()) / 2;
    return {left < 0 ? 0 : left, top < 0 ? 0 : top};
}

void TMsgForm::showEvent(QShowEvent* event) {
    // Placed once, before the window first appears; later showings keep the
    // place (the owner may have moved meanwhile, the status window does not).
    if (!placed_ && !event->spontaneous()) {
        placed_ = true;
        if (ownerForm_) move(CentredPosition(ownerForm_->frameGeometry(), frameGeometry().size()));
    }
    QWidget::showEvent(event);
}

}  // namespace Formmsg
