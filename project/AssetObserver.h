#pragma once

namespace Project {

// Told by an asset after its file was looked at again (refresh, relink, wake).
class AssetObserver
{
public:
    virtual ~AssetObserver() = default;
    virtual void assetRefreshed() = 0;
};

}
