package flash.display {
public class InteractiveObject extends DisplayObject {
}
}
