// What screen readers learn of the gradient controls: they draw everything
// themselves, so Qt's accessibility layer is told about them here. The button is a
// push button named by its caption, with its disabled, focused and pressed states
// and the press action; the panel offers its caption as its text.
#pragma once

namespace Xi {

// Registers the controls' accessible interfaces with Qt; the controls call it
// when they are created. Safe to call any number of times.
void InstallAccessibleInterfaces();

}  // namespace Xi
