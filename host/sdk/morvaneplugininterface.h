#pragma once

// The host's plug-in contract, included by the host's loader and by every plug-in: the
// host calls these through the vtable, so the order of the virtual functions is part of
// the binary interface and must not change. Declared outside any anonymous namespace, so
// that no compiler concludes that nothing overrides the pure functions.
class MorvanePluginInterface
{
public:
    virtual ~MorvanePluginInterface() = default;
    virtual bool execute() = 0;
    virtual bool initPlugin() = 0;
};
