package flash.display {
public class Sprite extends DisplayObjectContainer {
}
}
