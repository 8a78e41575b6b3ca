<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>RealtimeDialog</name>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>7</source>
        <translation>7</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
    <message>
        <source>9</source>
        <translation>9</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>ID MAX</source>
        <translation>ID MAX</translation>
    </message>
    <message>
        <source>ID MIN</source>
        <translation>ID MIN</translation>
    </message>
    <message>
        <source>ID:</source>
        <translation>ID:</translation>
    </message>
    <message>
        <source>IP:</source>
        <translation>IP:</translation>
    </message>
    <message>
        <source>PT速度</source>
        <translation>PT SPEED</translation>
    </message>
    <message>
        <source>ZOOM速度</source>
        <translation>ZOOM SPEED</translation>
    </message>
    <message>
        <source>光圈 +</source>
        <translation>IRIS +</translation>
    </message>
    <message>
        <source>光圈 -</source>
        <translation>IRIS -</translation>
    </message>
    <message>
        <source>前一设备</source>
        <translation>PREVIOUS</translation>
    </message>
    <message>
        <source>变倍 +</source>
        <translation>ZOOM +</translation>
    </message>
    <message>
        <source>变倍 -</source>
        <translation>ZOOM -</translation>
    </message>
    <message>
        <source>后一设备</source>
        <translation>NEXT</translation>
    </message>
    <message>
        <source>已是最前设备</source>
        <translation>FIRST DEVICE</translation>
    </message>
    <message>
        <source>已是最后设备</source>
        <translation>LAST DEVICE</translation>
    </message>
    <message>
        <source>摄像机</source>
        <translation>CAMERA</translation>
    </message>
    <message>
        <source>无此设备!</source>
        <translation>No device!</translation>
    </message>
    <message>
        <source>无设备连接!</source>
        <translation>No device connection!</translation>
    </message>
    <message>
        <source>时间:</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>聚焦 +</source>
        <translation>FOCUS +</translation>
    </message>
    <message>
        <source>聚焦 -</source>
        <translation>FOCUS -</translation>
    </message>
    <message>
        <source>自动光圈</source>
        <translation>AUTO IRIS</translation>
    </message>
    <message>
        <source>自动聚焦</source>
        <translation>AUTO FOCUS</translation>
    </message>
    <message>
        <source>设备连接中...</source>
        <translation>Device connection...</translation>
    </message>
    <message>
        <source>设守望</source>
        <translation>SET HOME</translation>
    </message>
    <message>
        <source>设巡航</source>
        <translation>SET PATROL</translation>
    </message>
    <message>
        <source>设扫描</source>
        <translation>SET PATTERN</translation>
    </message>
    <message>
        <source>设扫描中</source>
        <translation>SETPATTERN</translation>
    </message>
    <message>
        <source>设预置位</source>
        <translation>SET PRESET</translation>
    </message>
    <message>
        <source>调守望</source>
        <translation>CALL HOME</translation>
    </message>
    <message>
        <source>调巡航</source>
        <translation>CALL PATROL</translation>
    </message>
    <message>
        <source>调扫描</source>
        <translation>CALL PATTERN</translation>
    </message>
    <message>
        <source>调预置位</source>
        <translation>CALL PRESET</translation>
    </message>
    <message>
        <source>连接失败!</source>
        <translation>Connect failed!</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>Connect succeeded!</translation>
    </message>
    <message>
        <source>速度:</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>Preset</translation>
    </message>
</context>
<context>
    <name>customEvent</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
</context>
<context>
    <name>messageBox</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>reciveThread</name>
    <message>
        <source>connfail</source>
        <translation>connfail</translation>
    </message>
    <message>
        <source>connsuc</source>
        <translation>connsuc</translation>
    </message>
    <message>
        <source>noconnect</source>
        <translation>noconnect</translation>
    </message>
</context>
<context>
    <name>searchDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>搜索设备中，请稍等...</source>
        <translation>Searching, please wait...</translation>
    </message>
</context>
</TS>
