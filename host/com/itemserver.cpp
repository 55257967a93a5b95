#include "host/com/itemserver.h"

const CLSID CLSID_ItemServer = host::MakeGuid("{7D1425D4-E2FC-4A52-BDA9-B9DCAC5EF574}");
const IID IID_IItemServer = host::MakeGuid("{86922E03-9D70-4574-8A00-9C0F80CA469E}");
const IID IID_IItemServer2 = host::MakeGuid("{A0CF19C0-6087-4E28-B328-99FCD4295ACA}");
const IID DIID_IItemServerEvents = host::MakeGuid("{EC9C5907-ADF1-4446-8C7B-AD74C5412808}");
