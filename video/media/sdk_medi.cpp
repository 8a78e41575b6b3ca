#include "sdk_medi.h"

SdkMedi::SdkMedi(ListQueue *queue) : frameQueue(queue), sendThread(), running(0)
{
}

SdkMedi::~SdkMedi() = default;

int SdkMedi::start()
{
    return -1;
}

int SdkMedi::stop()
{
    return -1;
}

int SdkMedi::finish()
{
    return 0;
}
