<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>MainDlg</name>
    <message>
        <source>MainDlg</source>
        <translation>MainDlg</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>PushButton</translation>
    </message>
    <message>
        <source>手动添加</source>
        <translation>Manually Add</translation>
    </message>
    <message>
        <source>搜索设备</source>
        <translation>Search Device</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>System Set</translation>
    </message>
    <message>
        <source>网络设置</source>
        <translation>Network Set</translation>
    </message>
    <message>
        <source>设备列表</source>
        <translation>Device List</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>声音</source>
        <translation>sound</translation>
    </message>
</context>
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
    <name>autoSearchDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>PushButton</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>address</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>password</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>搜索结果</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>搜索设备</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>搜索设备&gt;</source>
        <translation>Search&gt;</translation>
    </message>
    <message>
        <source>新增</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>未找到设备!</source>
        <translation>No devices found!</translation>
    </message>
    <message>
        <source>添加失败!</source>
        <translation>Added failed!</translation>
    </message>
    <message>
        <source>添加成功!</source>
        <translation>Added successfully!</translation>
    </message>
    <message>
        <source>添加用户</source>
        <translation>Adduser</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>username</translation>
    </message>
    <message>
        <source>用户名不能为空</source>
        <translation>username can&apos;t be empty!</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>port</translation>
    </message>
    <message>
        <source>设备名</source>
        <translation>device name</translation>
    </message>
    <message>
        <source>请选择设备!</source>
        <translation>Please select device!</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>select</translation>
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
    <name>deviceListDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>ip address</translation>
    </message>
    <message>
        <source>IP地址不能为空!</source>
        <translation>ip can&apos;t be empty!</translation>
    </message>
    <message>
        <source>IP地址格式不正确!</source>
        <translation>ip format is incorrect!</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>PushButton</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>修改失败!</source>
        <translation>Modified failed!</translation>
    </message>
    <message>
        <source>修改成功!</source>
        <translation>Modified Successfully!</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除失败!</source>
        <translation>Delete failed!</translation>
    </message>
    <message>
        <source>删除成功!</source>
        <translation>Delete successfully!</translation>
    </message>
    <message>
        <source>协议</source>
        <translation>protocol</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>address</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>password</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>username</translation>
    </message>
    <message>
        <source>用户名不能为空!</source>
        <translation>username can&apos;t be empty!</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>port</translation>
    </message>
    <message>
        <source>端口不能为空!</source>
        <translation>port can&apos;t be empty!</translation>
    </message>
    <message>
        <source>端口超出范围!</source>
        <translation>Port out of range!</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>id</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>设备修改</source>
        <translation>Modify</translation>
    </message>
    <message>
        <source>设备列表</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>设备列表&gt;</source>
        <translation>Device&gt;</translation>
    </message>
    <message>
        <source>请选择设备!</source>
        <translation>Please select device!</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>select</translation>
    </message>
</context>
<context>
    <name>keyBoard</name>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Enter</translation>
    </message>
</context>
<context>
    <name>manualAddDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>ip address</translation>
    </message>
    <message>
        <source>IP地址不能为空!</source>
        <translation>ip can&apos;t be empty!</translation>
    </message>
    <message>
        <source>IP地址格式不正确!</source>
        <translation>ip format is incorrect!</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>PushButton</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>协议</source>
        <translation>protocol</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>password</translation>
    </message>
    <message>
        <source>手动添加</source>
        <translation>Add Manully</translation>
    </message>
    <message>
        <source>添加失败!</source>
        <translation>Add failed!</translation>
    </message>
    <message>
        <source>添加成功!</source>
        <translation>Add succeeded!</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>username</translation>
    </message>
    <message>
        <source>用户名不能为空!</source>
        <translation>username can&apos;t be empty!</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>port</translation>
    </message>
    <message>
        <source>端口不能为空!</source>
        <translation>port can&apos;t be empty!</translation>
    </message>
    <message>
        <source>端口超出范围!</source>
        <translation>Port out of range!</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>id</translation>
    </message>
    <message>
        <source>编号不能为空!</source>
        <translation>id can&apos;t be empty!</translation>
    </message>
    <message>
        <source>编号超出范围!</source>
        <translation>Id out of range!</translation>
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
    <name>netInfoDlg</name>
    <message>
        <source>DNS不能为空</source>
        <translation>DNS can&apos;t be empty!</translation>
    </message>
    <message>
        <source>DNS服务器</source>
        <translation>DNS</translation>
    </message>
    <message>
        <source>DNS格式不正确</source>
        <translation>DNS format is incorrect!</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>ip address</translation>
    </message>
    <message>
        <source>IP地址不能为空</source>
        <translation>ip can&apos;t be empty!</translation>
    </message>
    <message>
        <source>IP地址格式不正确</source>
        <translation>ip format is incorrect!</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>PushButton</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>修改失败!</source>
        <translation>Modified failed!</translation>
    </message>
    <message>
        <source>修改成功!</source>
        <translation>Modified Successfully!</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>子网掩码</source>
        <translation>mask</translation>
    </message>
    <message>
        <source>子网掩码不能为空</source>
        <translation>Subnet mask can&apos;t be empty!</translation>
    </message>
    <message>
        <source>子网掩码格式不正确</source>
        <translation>Subnet mask format is incorrect!</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>type</translation>
    </message>
    <message>
        <source>网关</source>
        <translation>gateway</translation>
    </message>
    <message>
        <source>网关不能为空</source>
        <translation>Gateway can&apos;t be empty!</translation>
    </message>
    <message>
        <source>网关格式不正确</source>
        <translation>Gateway format is incorrect!</translation>
    </message>
    <message>
        <source>网络设置</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>读取失败!</source>
        <translation>Read failed!</translation>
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
<context>
    <name>startUiDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>正在初始化...</source>
        <translation>initializing...</translation>
    </message>
</context>
<context>
    <name>systemSetupDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>PushButton</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>俄语</source>
        <translation>Russian</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>修改失败!</source>
        <translation>Modified failed!</translation>
    </message>
    <message>
        <source>修改成功!</source>
        <translation>Modified successfully!</translation>
    </message>
    <message>
        <source>关</source>
        <translation>OFF</translation>
    </message>
    <message>
        <source>升级</source>
        <translation>upgrade</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>开</source>
        <translation>ON</translation>
    </message>
    <message>
        <source>恢复出厂</source>
        <translation>factory reset</translation>
    </message>
    <message>
        <source>恢复出厂失败!</source>
        <translation>Factory resetting failed!</translation>
    </message>
    <message>
        <source>是否恢复出厂?</source>
        <translation>Factory reset or not?</translation>
    </message>
    <message>
        <source>是否重启设备?</source>
        <translation>Restart or not?</translation>
    </message>
    <message>
        <source>暂不支持!</source>
        <translation>Not supported yet!</translation>
    </message>
    <message>
        <source>正在恢复出厂!</source>
        <translation>Factory resetting!</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>version</translation>
    </message>
    <message>
        <source>简体中文</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>系统</source>
        <translation>system</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>System</translation>
    </message>
    <message>
        <source>语言设置</source>
        <translation>language</translation>
    </message>
    <message>
        <source>读取失败!</source>
        <translation>Read failed!</translation>
    </message>
    <message>
        <source>连接失败!</source>
        <translation>Connect failed!</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>restart</translation>
    </message>
    <message>
        <source>重启失败!</source>
        <translation>Restart failed!</translation>
    </message>
    <message>
        <source>重启成功!</source>
        <translation>Restart successfully!</translation>
    </message>
</context>
</TS>
