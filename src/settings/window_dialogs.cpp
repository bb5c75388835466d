// The window's settings dialogs and the about box.
#include "shell/mainwindow.h"

void TForm1::ShowToolbarClick() {}

void TForm1::N11Click() {}

void TForm1::FontConfigClick() {}

void TForm1::ProhConfClick() {}

void TForm1::N10Click() {}

void TForm1::N3Click() {}
