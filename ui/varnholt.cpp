#include "varnholt.h"

#include "infra/registry.h"

Varnholt::Varnholt(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Varnholt"));
    setWindowTitle(QStringLiteral("Varnholt Plugin"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    Registry::instance().load();
}

Varnholt::~Varnholt() = default;
