<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="zh_CN">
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
</TS>
