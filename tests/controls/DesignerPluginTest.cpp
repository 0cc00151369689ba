// Loads the Designer plugin the way Qt Designer does and checks what it offers.
// Deliberately not linked with the controls library: the plugin brings its own.
#include <QApplication>
#include <QPluginLoader>
#include <QWidget>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>

#include <gtest/gtest.h>

#include <memory>

// XI_DESIGNER_PLUGIN is the plugin path given by the build. The collection must list exactly two
// widgets, panel first. Each created widget must report its class name, default size and a
// ColorScheme property through its meta-object.
TEST(DesignerPlugin, OffersBothControlsOnTheVoDodovedaPage) {
    QPluginLoader loader(QStringLiteral(XI_DESIGNER_PLUGIN));
    QObject* instance = loader.instance();
    ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();
    auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(instance);
    ASSERT_NE(collection, nullptr);
    const auto widgets = collection->customWidgets();
    ASSERT_EQ(widgets.size(), 2);
    struct Expected {
        const char* name;
        const char* include;
        bool container;
        QSize size;
    };
    const Expected expected[] = {{"TXiPanel", "Xipanel.h", true, QSize(185, 41)},
                                 {"TXiButton", "Xibutton.h", false, QSize(75, 25)}};
    for (int i = 0; i < 2; ++i) {
        auto* w = widgets[i];
        EXPECT_EQ(w->name(), QLatin1String(expected[i].name));
        EXPECT_EQ(w->group(), QStringLiteral("VoDodoveda"));
        EXPECT_EQ(w->includeFile(), QLatin1String(expected[i].include));
        EXPECT_EQ(w->isContainer(), expected[i].container);
        EXPECT_TRUE(w->domXml().contains(QLatin1String(expected[i].name)));
        // The parentless widget is owned by unique_ptr and deleted at the end of each iteration.
        std::unique_ptr<QWidget> made(w->createWidget(nullptr));
        ASSERT_TRUE(made);
        EXPECT_STREQ(made->metaObject()->className(), expected[i].name);
        EXPECT_EQ(made->size(), expected[i].size);
        // Designer edits the published properties through the meta-object.
        EXPECT_GE(made->metaObject()->indexOfProperty("ColorScheme"), 0);
    }
}

int main(int argc, char** argv) {
    // Falls back to the offscreen platform only when the caller set none. QApplication is built
    // before InitGoogleTest so that Qt removes its own arguments from argv first, and before any
    // widget is created.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
