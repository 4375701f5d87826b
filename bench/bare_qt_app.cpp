// The floor for the hand-off benchmark: a Qt widgets program that only starts and ends.
#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return 0;
}
