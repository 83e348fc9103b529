#pragma once

// The host's plug-in contract: the host calls these through the vtable, so the order
// of the virtual functions is part of the binary interface and must not change.
class MorvanePluginInterface
{
public:
    virtual ~MorvanePluginInterface() = default;
    virtual bool execute() = 0;
    virtual bool initPlugin() = 0;
};
