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
        <source>Dialog</source>
        <translation>Dialog</translation>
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
    <name>netInfoDlg</name>
    <message>
        <source>DNS不能为空</source>
        <translation>DNS can't be empty!</translation>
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
        <translation>ip can't be empty!</translation>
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
        <translation>Subnet mask can't be empty!</translation>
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
        <translation>Gateway can't be empty!</translation>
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
