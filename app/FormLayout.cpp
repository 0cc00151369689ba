#include "FormLayout.h"

#include <QLabel>
#include <QWidget>

#include <cmath>

namespace Forms {

namespace {

constexpr double DesignDotsPerInch = 96.0;
constexpr double PointsPerInch = 72.0;

void PinPixelHeight(QWidget* widget) {
    // Only fonts the layout set itself; the others follow their parent's.
    if (widget != widget->window() && !widget->testAttribute(Qt::WA_SetFont)) return;
    QFont font = widget->font();
    if (font.pointSizeF() <= 0) return;
    font.setPixelSize(static_cast<int>(std::lround(font.pointSizeF() * DesignDotsPerInch / PointsPerInch)));
    widget->setFont(font);
}

}  // namespace

void UseDesignPixelHeights(QWidget* form) {
    // The form first: children that inherit its font then pick up the new height,
    // and children with fonts of their own are pinned after it.
    PinPixelHeight(form);
    for (QWidget* child : form->findChildren<QWidget*>()) PinPixelHeight(child);
}

void SizeToText(QLabel* label) {
    const QRect box = label->geometry();
    const QSize text = label->sizeHint();
    int left = box.left();
    if (label->alignment() & Qt::AlignHCenter) left += (box.width() - text.width()) / 2;
    label->setGeometry(left, box.top(), text.width(), text.height());
}

}  // namespace Forms
