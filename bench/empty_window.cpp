// The yardstick for start-up: an empty 3 x 80 window with the program's Qt modules. Its start
// time, measured in the same run as the program's, turns the program's figure into a ratio
// that the machine's speed does not move.
#include <QApplication>
#include <QSvgRenderer>
#include <QWidget>

int main(int argc, char* argv[]) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    QSvgRenderer svg;  // keeps Qt Svg loaded, as the program has it
    QWidget strip(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    strip.setGeometry(0, 0, 3, 80);
    strip.show();
    return app.exec();
}
