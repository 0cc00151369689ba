/*
 * Implements the two Qt Designer widget plugins and the collection that publishes them. Each
 * widget plugin returns fixed strings for its name, group, include file and initial form XML, and
 * creates its widget on request. Its widget-box icon is rendered from a temporary sample of the
 * control itself. The collection builds both plugins once in its constructor and returns the same
 * list every time it is asked.
 */
#include "XiControlsPlugin.h"

#include "Xibutton.h"
#include "Xipanel.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace {

// One group string for both plugins, so they share a single widget-box page.
const QString kGroup = QStringLiteral("VoDodoveda");

// The widget-box icon: the control's own face at 22 x 22.
template <typename Control>
QIcon FaceIcon() {
    Control sample;
    sample.resize(22, 22);
    return QIcon(QPixmap::fromImage(sample.RenderFace()));
}

}  // namespace

XiPanelPlugin::XiPanelPlugin(QObject* parent) : QObject(parent) {}
QString XiPanelPlugin::name() const { return QStringLiteral("TXiPanel"); }
QString XiPanelPlugin::group() const { return kGroup; }
QString XiPanelPlugin::toolTip() const { return QStringLiteral("Gradient panel"); }
QString XiPanelPlugin::whatsThis() const {
    return QStringLiteral("A container painted with a two-colour gradient, bevel frames and a caption.");
}
QString XiPanelPlugin::includeFile() const { return QStringLiteral("Xipanel.h"); }
QIcon XiPanelPlugin::icon() const { return FaceIcon<TXiPanel>(); }
// Being a container lets the form editor drop child widgets onto the panel.
bool XiPanelPlugin::isContainer() const { return true; }
QWidget* XiPanelPlugin::createWidget(QWidget* parent) { return new TXiPanel(parent); }
// The starting geometry is 185 x 41 when dropped on a form; "Panel" is the base the editor numbers
// object names from.
QString XiPanelPlugin::domXml() const {
    return QStringLiteral(
        "<ui language=\"c++\">\n"
        " <widget class=\"TXiPanel\" name=\"Panel\">\n"
        "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>185</width><height>41</height></rect></property>\n"
        " </widget>\n"
        "</ui>\n");
}

XiButtonPlugin::XiButtonPlugin(QObject* parent) : QObject(parent) {}
QString XiButtonPlugin::name() const { return QStringLiteral("TXiButton"); }
QString XiButtonPlugin::group() const { return kGroup; }
QString XiButtonPlugin::toolTip() const { return QStringLiteral("Gradient button"); }
QString XiButtonPlugin::whatsThis() const {
    return QStringLiteral("A push button with gradient looks, colour schemes, a glyph and dialog-button keys.");
}
QString XiButtonPlugin::includeFile() const { return QStringLiteral("Xibutton.h"); }
QIcon XiButtonPlugin::icon() const { return FaceIcon<TXiButton>(); }
bool XiButtonPlugin::isContainer() const { return false; }
// Only the button is switched into design mode; the panel is created as is.
QWidget* XiButtonPlugin::createWidget(QWidget* parent) {
    auto* button = new TXiButton(parent);
    button->SetDesignMode(true);
    return button;
}
QString XiButtonPlugin::domXml() const {
    return QStringLiteral(
        "<ui language=\"c++\">\n"
        " <widget class=\"TXiButton\" name=\"Button\">\n"
        "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>75</width><height>25</height></rect></property>\n"
        " </widget>\n"
        "</ui>\n");
}

// With this as parent, Qt's object tree deletes both plugins along with the collection; the list
// holds only plain pointers.
XiControlsPlugin::XiControlsPlugin(QObject* parent) : QObject(parent) {
    m_widgets.append(new XiPanelPlugin(this));
    m_widgets.append(new XiButtonPlugin(this));
}

QList<QDesignerCustomWidgetInterface*> XiControlsPlugin::customWidgets() const { return m_widgets; }
