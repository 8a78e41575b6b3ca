<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="zh_CN">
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
        <translation>Добавить</translation>
    </message>
    <message>
        <source>搜索设备</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>Система</translation>
    </message>
    <message>
        <source>网络设置</source>
        <translation>Сеть</translation>
    </message>
    <message>
        <source>设备列表</source>
        <translation>Устройства</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Выход</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>声音</source>
        <translation>Звук</translation>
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
        <translation>СКОР. PT</translation>
    </message>
    <message>
        <source>ZOOM速度</source>
        <translation>СКОР. ZOOM</translation>
    </message>
    <message>
        <source>光圈 +</source>
        <translation>ДИАФР. +</translation>
    </message>
    <message>
        <source>光圈 -</source>
        <translation>ДИАФР. -</translation>
    </message>
    <message>
        <source>前一设备</source>
        <translation>ПРЕДЫДУЩЕЕ</translation>
    </message>
    <message>
        <source>变倍 +</source>
        <translation>ЗУМ +</translation>
    </message>
    <message>
        <source>变倍 -</source>
        <translation>ЗУМ -</translation>
    </message>
    <message>
        <source>后一设备</source>
        <translation>СЛЕДУЮЩЕЕ</translation>
    </message>
    <message>
        <source>已是最前设备</source>
        <translation>ПЕРВОЕ</translation>
    </message>
    <message>
        <source>已是最后设备</source>
        <translation>ПОСЛЕДНЕЕ</translation>
    </message>
    <message>
        <source>摄像机</source>
        <translation>КАМЕРА</translation>
    </message>
    <message>
        <source>无此设备!</source>
        <translation>Нет устройства!</translation>
    </message>
    <message>
        <source>无设备连接!</source>
        <translation>Нет подключения!</translation>
    </message>
    <message>
        <source>时间:</source>
        <translation>Сек:</translation>
    </message>
    <message>
        <source>聚焦 +</source>
        <translation>ФОКУС +</translation>
    </message>
    <message>
        <source>聚焦 -</source>
        <translation>ФОКУС -</translation>
    </message>
    <message>
        <source>自动光圈</source>
        <translation>АВТОДИАФР.</translation>
    </message>
    <message>
        <source>自动聚焦</source>
        <translation>АВТОФОКУС</translation>
    </message>
    <message>
        <source>设备连接中...</source>
        <translation>Подключение...</translation>
    </message>
    <message>
        <source>设守望</source>
        <translation>УСТ. ДОМ</translation>
    </message>
    <message>
        <source>设巡航</source>
        <translation>УСТ. ТУР</translation>
    </message>
    <message>
        <source>设扫描</source>
        <translation>УСТ. ШАБЛОН</translation>
    </message>
    <message>
        <source>设扫描中</source>
        <translation>ЗАПИСЬ</translation>
    </message>
    <message>
        <source>设预置位</source>
        <translation>УСТ. ПРЕСЕТ</translation>
    </message>
    <message>
        <source>调守望</source>
        <translation>ВЫЗ. ДОМ</translation>
    </message>
    <message>
        <source>调巡航</source>
        <translation>ВЫЗ. ТУР</translation>
    </message>
    <message>
        <source>调扫描</source>
        <translation>ВЫЗ. ШАБЛОН</translation>
    </message>
    <message>
        <source>调预置位</source>
        <translation>ВЫЗ. ПРЕСЕТ</translation>
    </message>
    <message>
        <source>连接失败!</source>
        <translation>Ошибка связи!</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>Подключено!</translation>
    </message>
    <message>
        <source>速度:</source>
        <translation>Скор.:</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>Пресет</translation>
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
        <translation>Отмена</translation>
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
        <translation>Введите DNS!</translation>
    </message>
    <message>
        <source>DNS服务器</source>
        <translation>DNS</translation>
    </message>
    <message>
        <source>DNS格式不正确</source>
        <translation>Неверный DNS!</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP-адрес</translation>
    </message>
    <message>
        <source>IP地址不能为空</source>
        <translation>Введите IP-адрес!</translation>
    </message>
    <message>
        <source>IP地址格式不正确</source>
        <translation>Неверный IP-адрес!</translation>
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
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>修改失败!</source>
        <translation>Ошибка сохранения!</translation>
    </message>
    <message>
        <source>修改成功!</source>
        <translation>Сохранено!</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>子网掩码</source>
        <translation>Маска</translation>
    </message>
    <message>
        <source>子网掩码不能为空</source>
        <translation>Введите маску!</translation>
    </message>
    <message>
        <source>子网掩码格式不正确</source>
        <translation>Неверная маска!</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Тип</translation>
    </message>
    <message>
        <source>网关</source>
        <translation>Шлюз</translation>
    </message>
    <message>
        <source>网关不能为空</source>
        <translation>Введите шлюз!</translation>
    </message>
    <message>
        <source>网关格式不正确</source>
        <translation>Неверный шлюз!</translation>
    </message>
    <message>
        <source>网络设置</source>
        <translation>Сеть</translation>
    </message>
    <message>
        <source>读取失败!</source>
        <translation>Ошибка чтения!</translation>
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
        <translation>Поиск, ожидайте...</translation>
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
        <translation>Английский</translation>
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
        <translation>Русский</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>修改失败!</source>
        <translation>Ошибка сохранения!</translation>
    </message>
    <message>
        <source>修改成功!</source>
        <translation>Сохранено!</translation>
    </message>
    <message>
        <source>关</source>
        <translation>Выкл</translation>
    </message>
    <message>
        <source>升级</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>开</source>
        <translation>Вкл</translation>
    </message>
    <message>
        <source>恢复出厂</source>
        <translation>Сброс настроек</translation>
    </message>
    <message>
        <source>恢复出厂失败!</source>
        <translation>Сброс не удался!</translation>
    </message>
    <message>
        <source>是否恢复出厂?</source>
        <translation>Сбросить настройки?</translation>
    </message>
    <message>
        <source>是否重启设备?</source>
        <translation>Перезапустить?</translation>
    </message>
    <message>
        <source>暂不支持!</source>
        <translation>Пока не поддерживается!</translation>
    </message>
    <message>
        <source>正在恢复出厂!</source>
        <translation>Идёт сброс настроек!</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>Версия</translation>
    </message>
    <message>
        <source>简体中文</source>
        <translation>Китайский</translation>
    </message>
    <message>
        <source>系统</source>
        <translation>Система</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>Система</translation>
    </message>
    <message>
        <source>语言设置</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>读取失败!</source>
        <translation>Ошибка чтения!</translation>
    </message>
    <message>
        <source>连接失败!</source>
        <translation>Ошибка связи!</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>Перезапуск</translation>
    </message>
    <message>
        <source>重启失败!</source>
        <translation>Перезапуск не удался!</translation>
    </message>
    <message>
        <source>重启成功!</source>
        <translation>Перезапуск выполнен!</translation>
    </message>
</context>
</TS>
